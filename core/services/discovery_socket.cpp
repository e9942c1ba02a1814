/*
 * Owns the discovery UDP socket. open binds it natively, turns on broadcast and multicast, joins
 * the group and starts reading. followNetworkChanges re-runs joinGroup, which recomputes the send
 * targets and joins the group on interfaces whose addresses changed, and close tears everything
 * down. The join state in m_joined, m_joinFailed, m_addresses and m_listed lasts from one open to
 * the next close, and incoming datagrams go out one by one through datagramReceived.
 */
#include "services/discovery_socket.h"

#include "log.h"
#include "services/beacon.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int multicastHopLimit = 4;

struct SocketError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Reads errno at the call, so it must be built before anything else, such as close, can change
// errno.
SocketError socketError(const char *what)
{
    return SocketError(std::string(what) + ": " + std::strerror(errno));
}

// Qt's own bind cannot ask for port reuse without also asking for address reuse in its own
// way, so the socket is made natively and handed over once bound.
std::unique_ptr<QUdpSocket> bindUdp(bool reusePort)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw socketError("could not create the discovery socket");
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Beacon::port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // The reuse options must be set before bind to take effect; if any step fails, the descriptor
    // is closed before throwing.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        (reusePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) ||
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const SocketError error = socketError("could not bind UDP port 47872");
        ::close(fd);
        throw error;
    }
    auto socket = std::make_unique<QUdpSocket>();
    // On failure the descriptor is closed here before the QUdpSocket is dropped.
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
        ::close(fd);
        throw std::runtime_error("could not use the discovery socket: " +
                                 socket->errorString().toStdString());
    }
    return socket;
}

std::unique_ptr<QUdpSocket> bindDiscoverySocket()
{
    // Only SocketError, raised by the native calls, leads to the retry without port reuse; a
    // failure to hand the descriptor to Qt, or a failure of the retry itself, propagates.
    try {
        return bindUdp(true);
    } catch (const SocketError &) {
        return bindUdp(false);
    }
}

struct ListedInterface
{
    QNetworkInterface interface;
    QList<QHostAddress> addresses;
};

// IPv4 only, without loopback and link-local; an interface with nothing left is left out.
QList<ListedInterface> listInterfaces()
{
    QList<ListedInterface> listed;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        QList<QHostAddress> addresses;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() &&
                !ip.isLinkLocal())
                addresses.append(ip);
        }
        if (!addresses.isEmpty())
            listed.append({interface, addresses});
    }
    return listed;
}

QString joinAddresses(const QList<QHostAddress> &addresses)
{
    QStringList texts;
    for (const QHostAddress &address : addresses)
        texts.append(address.toString());
    return texts.join(QStringLiteral(", "));
}

} // namespace

// Until the first open, the targets are just the group and the limited broadcast address.
DiscoverySocket::DiscoverySocket(QObject *parent)
    : QObject(parent), m_targets{Protocol::multicastAddress(), Protocol::broadcastAddress()}
{}

DiscoverySocket::~DiscoverySocket() = default;

void DiscoverySocket::open()
{
    std::unique_ptr<QUdpSocket> socket = bindDiscoverySocket();
    const int on = 1;
    if (::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) !=
        0)
        throw socketError("could not enable broadcast on the discovery socket");
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, multicastHopLimit);
    // The socket is stored before joinGroup, which uses m_socket, and readyRead is connected only
    // after the first join.
    m_socket = std::move(socket);
    joinGroup();
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &DiscoverySocket::readDatagrams);
}

void DiscoverySocket::joinGroup()
{
    const QList<ListedInterface> interfaces = listInterfaces();
    QList<QHostAddress> addresses;
    for (const ListedInterface &listed : interfaces)
        addresses.append(listed.addresses);
    const QList<QHostAddress> targets = Beacon::buildTargets(addresses);
    // The first call after open logs the bind; later calls log only when the address list differs.
    if (!std::exchange(m_listed, true)) {
        Log::line(QStringLiteral("discovery UDP bound on %1; targets=%2")
                      .arg(Beacon::port)
                      .arg(joinAddresses(targets)));
    } else if (addresses != m_addresses) {
        Log::line(QStringLiteral("network changed: addresses=%1; targets=%2")
                      .arg(joinAddresses(addresses), joinAddresses(targets)));
    }
    m_targets = targets;
    m_addresses = addresses;

    // An interface that went away and came back (a resume, a cable) has lost its membership,
    // so every interface with new addresses joins again; a repeated join is harmless.
    QHash<QString, QList<QHostAddress>> joined;
    for (const ListedInterface &listed : interfaces) {
        const QString name = listed.interface.name();
        // Rebuilt on every call, so an interface that disappears leaves m_joined, and one that
        // returns later counts as new and joins again.
        joined.insert(name, listed.addresses);
        if (m_joined.value(name) == listed.addresses)
            continue;
        // A changed interface is retried, so its earlier failure is forgotten before the new
        // attempt.
        m_joinFailed.removeAll(name);
        if (m_socket->joinMulticastGroup(Protocol::multicastAddress(), listed.interface)) {
            Log::line(QStringLiteral("joined multicast on ") + name);
        } else {
            m_joinFailed.append(name);
            Log::line(QStringLiteral("could not join multicast on %1: %2")
                          .arg(name, m_socket->errorString()));
        }
    }
    m_joined = joined;
}

QStringList DiscoverySocket::joinedInterfaces() const
{
    QStringList names;
    for (auto it = m_joined.cbegin(); it != m_joined.cend(); ++it) {
        if (!m_joinFailed.contains(it.key()))
            names.append(it.key());
    }
    // Sorted because QHash order is arbitrary.
    names.sort();
    return names;
}

void DiscoverySocket::followNetworkChanges()
{
    if (m_socket)
        joinGroup();
}

void DiscoverySocket::close()
{
    if (!m_socket)
        return;
    // Disconnecting first keeps readyRead from reaching readDatagrams once the socket is closed.
    m_socket->disconnect(this);
    m_socket->close();
    m_joined.clear();
    m_joinFailed.clear();
    m_addresses.clear();
    // Cleared so the next open logs its bind again and joins on every interface anew; m_targets
    // keeps the last list.
    m_listed = false;
    // A receiver may close from inside a read of this very socket, so it goes once control is
    // back in the event loop.
    m_socket.release()->deleteLater();
}

bool DiscoverySocket::isOpen() const
{
    return m_socket != nullptr;
}

void DiscoverySocket::sendToAll(const QByteArray &datagram)
{
    if (!m_socket)
        return;
    // The result of writeDatagram is not checked, so each target is tried whatever happened to the
    // one before.
    for (const QHostAddress &target : std::as_const(m_targets))
        m_socket->writeDatagram(datagram, target, Beacon::port);
}

void DiscoverySocket::readDatagrams()
{
    QUdpSocket *socket = m_socket.get();
    // Checked on every pass because a handler of datagramReceived may close, or close and reopen,
    // the socket; the loop then stops, and the old socket still exists until deleteLater runs.
    while (socket != nullptr && socket == m_socket.get() && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        emit datagramReceived(datagram.data(), datagram.senderAddress());
    }
}
