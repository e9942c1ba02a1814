#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class HttpConnection;
class RateLimitedLog;
class TcpListener;

// A body could not be written where its handler asked; what() is the system's reason.
class BodyWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One request as the server sees it once its head has arrived. The body is read piece by
// piece, so a handler decides where each piece goes before the next one is taken off the
// socket. A request belongs to its connection: it is valid until the handler's task ends.
class HttpRequest
{
public:
    using Header = std::pair<QByteArray, QByteArray>;

    explicit HttpRequest(HttpConnection *connection) : m_connection(connection) {}

    const QByteArray &method() const { return m_method; }
    // The target without its query string.
    const QByteArray &path() const { return m_path; }
    QHostAddress remoteAddress() const { return m_remoteAddress; }
    // Every value given for the header name, compared without regard to case, in order.
    QList<QByteArray> headerValues(QByteArrayView name) const;

    // The next piece of the body, or nullopt once the body has ended. Throws
    // std::runtime_error when the connection ends before the body is complete.
    QCoro::Task<std::optional<QByteArray>> readBodyPiece();

    // Whether readBodyInto can take this body: one with an announced length, on a system
    // that moves bytes from a socket to a file inside the kernel (Linux).
    bool canReadBodyInto() const;
    // Writes the whole body into the file descriptor, as a file's own writes would (from
    // its position on), telling progress each number of bytes written. Bytes already read
    // into memory are written from there, the rest goes from the socket to the file inside
    // the kernel, or is copied where the kernel refuses. The same limits hold as for
    // readBodyPiece, and it fails the same way; a write the file refuses throws
    // BodyWriteError. Afterwards readBodyPiece finds the body ended.
    QCoro::Task<> readBodyInto(int fd, std::function<void(qint64 bytes)> progress);

    // Cuts the connection at once: a pending body read fails, and no answer is sent.
    void abort();

    // Writes the whole answer and waits until it has left, then the connection is closed.
    // Answering twice, or on a connection that is gone, does nothing.
    QCoro::Task<> respond(int status, QList<Header> headers = {}, QByteArray body = {});

private:
    friend class HttpConnection;

    HttpConnection *m_connection;
    QByteArray m_method;
    QByteArray m_path;
    QHostAddress m_remoteAddress;
    QList<Header> m_headers;
};

// An HTTP/1.1 server that hands each request to one handler as soon as its head has arrived,
// without waiting for the handlers of earlier requests. One request per connection.
//
// Anyone on the network may connect, so everything a peer can make it hold is bounded:
// connections in number, the time a head may take, the time a body or an answer may stand
// still, and the input it keeps unparsed. Each limit that is met is logged, at most one line
// of a kind per log interval.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<QCoro::Task<>(HttpRequest &)>;

    struct Limits
    {
        // From the connection's opening to the head's end, however steadily bytes arrive:
        // the peer gets 408 and the connection is closed.
        std::chrono::milliseconds headTimeout = std::chrono::seconds(10);
        // No byte of the body arriving, or none of the answer leaving, for this long: the
        // body read fails as a cut-off one does (the peer gets 408); an answer is dropped.
        std::chrono::milliseconds stallTimeout = std::chrono::seconds(60);
        // Open connections in all and from one address; one beyond either is closed at once.
        int maxConnections = 256;
        int maxConnectionsPerAddress = 64;
        // After a failed accept (out of descriptors, say), accepting resumes after the first
        // delay, doubled after every further failure up to the last, until one succeeds.
        std::chrono::milliseconds acceptRetryFirst = std::chrono::milliseconds(100);
        std::chrono::milliseconds acceptRetryLast = std::chrono::seconds(1);
        std::chrono::milliseconds logInterval = std::chrono::seconds(10);
    };

    // The largest request head; a longer one gets 431.
    static constexpr qsizetype headLimit = 16 * 1024;
    // The most input a connection keeps that it could not parse yet (a head, a chunk line, a
    // trailer that has not ended); more gets 400 and the connection is closed.
    static constexpr qsizetype unparsedInputLimit = headLimit + 16 * 1024;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Applies to connections accepted from then on.
    void setLimits(const Limits &limits);
    const Limits &limits() const { return m_limits; }
    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    quint16 serverPort() const;
    // Stops listening and drops every open connection at once; pending body reads fail.
    void close();
    // Connections whose sockets are still open.
    int openConnections() const;

    // The most unparsed input any connection of this process has held while it went on
    // reading; never more than unparsedInputLimit. For tests and fuzzing.
    static qsizetype peakUnparsedInput();

private:
    void accept(int descriptor, const QHostAddress &peer);
    bool admit(const QHostAddress &peer);
    QString capReached(const QHostAddress &peer, bool closely) const;

    TcpListener *m_listener;
    Handler m_handler;
    Limits m_limits;
    std::shared_ptr<RateLimitedLog> m_log;
    QList<QPointer<HttpConnection>> m_connections;
};
