#include "http/http_server.h"

#include "http/http_connection.h"

#include <QTcpServer>
#include <QTcpSocket>

HttpServer::HttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
}

HttpServer::~HttpServer()
{
    close();
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

QString HttpServer::errorString() const
{
    return m_server->errorString();
}

quint16 HttpServer::serverPort() const
{
    return m_server->serverPort();
}

void HttpServer::close()
{
    m_server->close();
    const auto connections = std::exchange(m_connections, {});
    for (const auto &connection : connections) {
        if (connection)
            connection->abort();
    }
}

void HttpServer::acceptConnections()
{
    m_connections.removeAll(nullptr);
    while (auto *socket = m_server->nextPendingConnection())
        m_connections.append(new HttpConnection(socket, m_handler));
}
