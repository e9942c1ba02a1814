#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTcpServer;
class HttpConnection;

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
class HttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<QCoro::Task<>(HttpRequest &)>;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;
    quint16 serverPort() const;
    // Stops listening and drops every open connection at once; pending body reads fail.
    void close();

private:
    void acceptConnections();

    QTcpServer *m_server;
    Handler m_handler;
    QList<QPointer<HttpConnection>> m_connections;
};
