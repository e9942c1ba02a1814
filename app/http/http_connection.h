#pragma once

// Internal to http/: one accepted connection of HttpServer, from the request head to the
// closing of its answer. It deletes itself once that is over.

#include "http/http_parser.h"
#include "http/http_server.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <coroutine>
#include <optional>

class QTcpSocket;

class HttpConnection : public QObject
{
    Q_OBJECT

public:
    HttpConnection(QTcpSocket *socket, HttpServer::Handler handler);

    // Drops the connection at once; a handler waiting for the body gets an error.
    void abort();

private:
    friend class HttpRequest;

    // Resumes the waiting step when the socket has news: data, a written block, its end.
    struct Activity
    {
        HttpConnection *connection;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept
        {
            connection->m_waiter = waiter;
        }
        void await_resume() const noexcept {}
    };
    Activity activity() { return Activity{this}; }
    void wake();

    QCoro::Task<> serve();
    QCoro::Task<bool> readHead();
    QCoro::Task<std::optional<QByteArray>> readBodyPiece();
    QCoro::Task<> write(QByteArray bytes);
    QCoro::Task<> linger();
    bool connected() const;
    bool readMore();

    QTcpSocket *m_socket;
    HttpServer::Handler m_handler;
    HttpMessageParser<true> m_parser;
    HttpRequest m_request{this};
    QByteArray m_input; // received, not yet parsed
    bool m_needMore = true;
    bool m_continueSent = false;
    bool m_answered = false;
    std::coroutine_handle<> m_waiter;
    QTimer m_lingerTimer;
    std::optional<QCoro::Task<>> m_task;
};
