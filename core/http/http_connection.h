#pragma once

// Internal to http/: one accepted connection of HttpServer, from the request head to the
// closing of its answer. It deletes itself once that is over.

#include "http/http_parser.h"
#include "http/http_server.h"
#include "http/socket_activity.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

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
    bool m_continueSent = false;
    bool m_answered = false;
    SocketActivity m_activity;
    QTimer m_lingerTimer;
    std::optional<QCoro::Task<>> m_task;
};
