/*
 * Opens a nonblocking IPv4 or IPv6 listening socket by hand and accepts from it whenever a read
 * notifier fires. Each new descriptor and its peer address go to the connection handler. Accepting
 * runs in bounded batches. An accept failure other than a drained queue, an interrupt or a
 * vanished connection switches the notifier off and starts a single-shot timer that switches it
 * back on. That delay starts at the first value, doubles with each consecutive failure up to the
 * last, and falls back after a successful accept or a close.
 */
#include "http/tcp_listener.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Connections the kernel completes while none is accepted yet.
constexpr int backlog = 128;
// Accepted in one go before other events get their turn; the rest wait for the next one.
constexpr int acceptsPerTurn = 64;

} // namespace

TcpListener::TcpListener(QObject *parent) : QObject(parent), m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    // A timeout after close finds no notifier and does nothing.
    connect(m_retry, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
}

TcpListener::~TcpListener()
{
    close();
}

void TcpListener::setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds last)
{
    m_firstDelay = first;
    m_lastDelay = last;
    // The current delay restarts from first, while a retry already running keeps the delay it was
    // started with.
    m_delay = first;
}

bool TcpListener::listen(const QHostAddress &address, quint16 port)
{
    // Any earlier socket is closed first, so one listener holds at most one descriptor.
    close();
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *ipv4 = reinterpret_cast<sockaddr_in *>(&storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(port);
        ipv4->sin_addr.s_addr = htonl(address.toIPv4Address());
        size = sizeof(sockaddr_in);
    } else {
        auto *ipv6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&ipv6->sin6_addr, &bytes, sizeof bytes);
        size = sizeof(sockaddr_in6);
    }
    m_descriptor = ::socket(storage.ss_family, SOCK_STREAM, 0);
    if (m_descriptor < 0)
        return fail(QStringLiteral("socket"));
    ::fcntl(m_descriptor, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    // A port in TIME_WAIT from an earlier run can be taken again at once.
    ::setsockopt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // QHostAddress::Any is not IPv4Protocol, so it binds to the IPv6 wildcard. Clearing V6ONLY
    // lets that socket take IPv4 connections as well.
    if (address == QHostAddress::Any) {
        const int zero = 0;
        ::setsockopt(m_descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    }
    if (::bind(m_descriptor, reinterpret_cast<sockaddr *>(&storage), size) != 0)
        return fail(QStringLiteral("bind"));
    if (::listen(m_descriptor, backlog) != 0)
        return fail(QStringLiteral("listen"));
    // Reads back the bound port, which differs from the argument when port 0 asked the kernel for
    // a free one.
    if (::getsockname(m_descriptor, reinterpret_cast<sockaddr *>(&storage), &size) != 0)
        return fail(QStringLiteral("getsockname"));
    m_port =
        ntohs(storage.ss_family == AF_INET ? reinterpret_cast<sockaddr_in *>(&storage)->sin_port
                                           : reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port);
    m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TcpListener::acceptPending);
    return true;
}

void TcpListener::close()
{
    m_retry->stop();
    m_delay = m_firstDelay;
    if (m_notifier) {
        // Possibly inside its own signal: disabled now, deleted from the event loop.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_port = 0;
}

bool TcpListener::fail(const QString &step)
{
    // errno is read before close(), whose system calls could overwrite it.
    m_errorString = step + QStringLiteral(": ") + qt_error_string(errno);
    close();
    return false;
}

void TcpListener::acceptPending()
{
    // The descriptor check ends the batch if a handler closed the listener meanwhile.
    for (int i = 0; i < acceptsPerTurn && m_descriptor >= 0; ++i) {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int descriptor = ::accept(m_descriptor, reinterpret_cast<sockaddr *>(&peer), &size);
        if (descriptor >= 0) {
            ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
            // One success ends a run of failures, so the next failure waits the first delay again.
            m_delay = m_firstDelay;
            if (m_onConnection)
                m_onConnection(descriptor, QHostAddress(reinterpret_cast<sockaddr *>(&peer)));
            else
                ::close(descriptor);
            continue;
        }
        switch (errno) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            // The queue is drained, and the notifier will report the next connection.
            return;
        case EINTR:
        case ECONNABORTED: // that one connection was gone before it was accepted
        case EPROTO:
            continue;
        default: // out of descriptors or memory, mostly: nothing is accepted until some return
            m_errorString = qt_error_string(errno);
            m_notifier->setEnabled(false);
            // The failure is reported with the delay just armed, and the next one waits twice as
            // long up to the cap: with the defaults, 100, 200, 400, 800, 1000, 1000 ms.
            m_retry->start(m_delay);
            if (m_onFailure)
                m_onFailure(m_errorString, m_delay);
            m_delay = std::min(m_delay * 2, m_lastDelay);
            return;
        }
    }
}
