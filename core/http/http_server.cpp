/*
 * Accepts connections from TcpListener, checks each against the connection caps, and wraps each
 * admitted socket in an HttpConnection that serves one request and deletes itself. Connections are
 * tracked through QPointer entries, so an entry turns null once its connection is gone. The list
 * is used for counting (admission, openConnections) and for dropping every connection in close();
 * the log is shared with every connection.
 */
#include "http/http_server.h"

#include "http/http_connection.h"
#include "http/rate_limited_log.h"
#include "http/tcp_listener.h"

#include <QTcpSocket>

#include <unistd.h>

#include <algorithm>

HttpServer::HttpServer(QObject *parent)
    : QObject(parent), m_listener(new TcpListener(this)),
      m_log(std::make_shared<RateLimitedLog>(m_limits.logInterval))
{
    m_listener->setRetryDelays(m_limits.acceptRetryFirst, m_limits.acceptRetryLast);
    m_listener->onConnection(
        [this](int descriptor, const QHostAddress &peer) { accept(descriptor, peer); });
    m_listener->onFailure([this](const QString &error, std::chrono::milliseconds retry) {
        m_log->write(QStringLiteral("accept error"),
                     QStringLiteral("cannot accept connections on port %1: %2; trying again in "
                                    "%3 ms")
                         .arg(serverPort())
                         .arg(error)
                         .arg(retry.count()));
    });
}

HttpServer::~HttpServer()
{
    close();
}

void HttpServer::setLimits(const Limits &limits)
{
    m_limits = limits;
    m_listener->setRetryDelays(limits.acceptRetryFirst, limits.acceptRetryLast);
    m_log->setInterval(limits.logInterval);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_listener->listen(address, port);
}

QString HttpServer::errorString() const
{
    return m_listener->errorString();
}

quint16 HttpServer::serverPort() const
{
    return m_listener->port();
}

void HttpServer::close()
{
    m_listener->close();
    // The list is taken out before aborting, so the server holds no entries afterwards. Each
    // aborted connection ends its own task and deletes itself later.
    const auto connections = std::exchange(m_connections, {});
    for (const auto &connection : connections) {
        if (connection)
            connection->abort();
    }
}

int HttpServer::openConnections() const
{
    return int(
        std::count_if(m_connections.begin(), m_connections.end(),
                      [](const auto &connection) { return connection && connection->isOpen(); }));
}

qsizetype HttpServer::peakUnparsedInput()
{
    return HttpConnection::peakUnparsedInput();
}

void HttpServer::accept(int descriptor, const QHostAddress &peer)
{
    // Entries of connections that have deleted themselves are null; pruning them here keeps the
    // list from growing with every accepted connection.
    m_connections.removeAll(nullptr);
    if (!admit(peer)) {
        ::close(descriptor);
        return;
    }
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    // The handler and limits are copied now, so a later setLimits leaves this connection as it is.
    m_connections.append(new HttpConnection(socket, m_handler, m_limits, m_log));
}

bool HttpServer::admit(const QHostAddress &peer)
{
    QString reason = capReached(peer, false);
    // A client that closed its last connection and opens the next one at once would find the
    // old one still counted: its close has arrived, but the event loop has not handed it on.
    if (!reason.isEmpty())
        reason = capReached(peer, true);
    if (reason.isEmpty())
        return true;
    m_log->write(
        QStringLiteral("connection refused"),
        QStringLiteral("closed a new connection from %1 at once: %2").arg(peer.toString(), reason));
    return false;
}

// Why a new connection from peer would be one too many, or nothing. Only connections with open
// sockets count (those are what hold descriptors); looking closely, also only those whose
// peers have not closed them.
QString HttpServer::capReached(const QHostAddress &peer, bool closely) const
{
    int open = 0;
    int fromPeer = 0;
    for (const auto &connection : std::as_const(m_connections)) {
        if (!connection || !connection->isOpen() || (closely && connection->peerHasClosed()))
            continue;
        ++open;
        if (connection->peerAddress() == peer)
            ++fromPeer;
    }
    // The test is >=, because the new connection would add one more: with maxConnections 256, 256
    // counted open connections refuse the 257th.
    if (open >= m_limits.maxConnections)
        return QStringLiteral("%1 connections are open").arg(open);
    if (fromPeer >= m_limits.maxConnectionsPerAddress)
        return QStringLiteral("%1 connections from that address are open").arg(fromPeer);
    return {};
}
