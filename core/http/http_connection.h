#pragma once

// Internal to http/: one accepted connection of HttpServer, from the request head to the
// closing of its answer. It deletes itself once that is over.

#include "http/http_parser.h"
#include "http/http_server.h"
#include "http/socket_activity.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class RateLimitedLog;

class HttpConnection : public QObject
{
    Q_OBJECT

public:
    HttpConnection(QTcpSocket *socket, HttpServer::Handler handler,
                   const HttpServer::Limits &limits, std::shared_ptr<RateLimitedLog> log);

    // Drops the connection at once; a handler waiting for the body gets an error.
    void abort();
    bool isOpen() const;
    // Whether the peer has closed its end, though the event loop may not have said so yet.
    bool peerHasClosed() const;
    const QHostAddress &peerAddress() const { return m_peerAddress; }

    static qsizetype peakUnparsedInput();

private:
    friend class HttpRequest;

    // What readMore found.
    enum class Input { arrived, none, overflowing };

    QCoro::Task<> serve();
    QCoro::Task<bool> readHead();
    using Progress = std::function<void(qint64 bytes)>;

    void startBody();
    QCoro::Task<std::optional<QByteArray>> readBodyPiece();
    bool canReadBodyInto() const;
    QCoro::Task<> readBodyInto(int fd, Progress progress);
    QCoro::Task<qint64> spliceBody(int fd, qint64 remaining, const Progress &progress);
    QCoro::Task<> copyBody(int fd, qint64 remaining, const Progress &progress);
    QCoro::Task<> waitForBody();
    QCoro::Task<> refuse(int status);
    QCoro::Task<> write(QByteArray bytes);
    QCoro::Task<> linger();
    bool connected() const;
    Input readMore();
    void report(const QString &kind, const QString &what);

    QTcpSocket *m_socket;
    HttpServer::Handler m_handler;
    HttpServer::Limits m_limits;
    std::shared_ptr<RateLimitedLog> m_log;
    QHostAddress m_peerAddress;
    HttpMessageParser<true> m_parser;
    HttpRequest m_request{this};
    QByteArray m_input; // received, not yet parsed
    bool m_bodyStarted = false;
    bool m_bodyDone = false; // taken whole past the parser, by readBodyInto
    bool m_answered = false;
    SocketActivity m_activity;
    // The one deadline of the phase the connection is in: the head's, the body's or the
    // answer's stall, the linger.
    QTimer m_deadline;
    std::optional<QCoro::Task<>> m_task;
};
