/*
 * Finds nearby peers over UDP. It binds a socket on the beacon port, builds the beacon targets
 * from the machine's IPv4 interfaces and joins the multicast group on each of them. One timer then
 * sends this instance's beacon to every target, and another drops peers that have been silent for
 * ten seconds. Incoming datagrams are read as JSON beacons: those with a foreign protocol or this
 * instance's own id are ignored, and each other one updates or adds the peer with that id, then
 * calls notify. Beacons go out only once both the socket and the receiver server exist, and
 * closeDiscovery stops the timers and defers deleting them and the socket.
 */
#include "services/nearby_transfer_service.h"

#include "services/beacon.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

#include <boost/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// With beacons every 2s and expiry passes every 3s against 10s of silence, a peer survives several
// lost beacons. One last heard at t disappears at the first pass after t+10, so between 10 and
// about 13 seconds later.
constexpr auto beaconInterval = 2s;
constexpr auto expiryInterval = 3s;
constexpr qint64 silenceSeconds = 10;
// Applies only to multicast; the broadcast targets are not affected by it.
constexpr int multicastHopLimit = 4;

// A type of its own so that bindDiscoverySocket retries only failures of the native calls, not a
// failed handover to QUdpSocket.
struct SocketError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

SocketError socketError(const char *what)
{
    return SocketError(std::string(what) + ": " + std::strerror(errno));
}

// Qt's own bind cannot ask for port reuse without also asking for address reuse in its own
// way, so the socket is made natively and handed over once bound.
std::unique_ptr<QUdpSocket> bindUdp(bool reusePort)
{
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs this process starts.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw socketError("could not create the discovery socket");
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Beacon::port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // SO_REUSEADDR, plus SO_REUSEPORT when asked for, lets other sockets on this machine bind the
    // same beacon port.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        (reusePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) ||
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // The error is built before close so that errno still holds the failing setsockopt or bind
        // result.
        const SocketError error = socketError("could not bind UDP port 47872");
        ::close(fd);
        throw error;
    }
    auto socket = std::make_unique<QUdpSocket>();
    // On success the QUdpSocket takes over the descriptor; on failure it is closed here by hand.
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
        ::close(fd);
        throw std::runtime_error("could not use the discovery socket: " +
                                 socket->errorString().toStdString());
    }
    return socket;
}

std::unique_ptr<QUdpSocket> bindDiscoverySocket()
{
    try {
        // Port reuse is tried first; if setting it or binding with it fails, a second bind uses
        // address reuse alone, and a failure there propagates to the caller.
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

// Invalid JSON or a top-level value that is not an object yields nullopt, so a stray datagram is
// dropped without a message.
std::optional<boost::json::object> parseObject(const QByteArray &payload)
{
    // Malformed UTF-8 becomes replacement characters instead of ending the reading.
    const std::string text = QString::fromUtf8(payload).toStdString();
    boost::system::error_code error;
    boost::json::value value = boost::json::parse(text, error);
    if (error || !value.is_object())
        return std::nullopt;
    return std::move(value.get_object());
}

} // namespace

QCoro::Task<> NearbyTransferService::startDiscoverySocket()
{
    std::unique_ptr<QUdpSocket> socket = bindDiscoverySocket();
    const int on = 1;
    if (::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) !=
        0)
        throw socketError("could not enable broadcast on the discovery socket");
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, multicastHopLimit);
    m_discoverySocket = std::move(socket);

    // Interfaces are read once here; an address that appears later is neither a target nor joined
    // to the multicast group.
    const QList<ListedInterface> interfaces = listInterfaces();
    QList<QHostAddress> addresses;
    for (const ListedInterface &listed : interfaces)
        addresses.append(listed.addresses);
    m_beaconTargets = Beacon::buildTargets(addresses);
    log(QStringLiteral("discovery UDP bound on %1; targets=%2")
            .arg(Beacon::port)
            .arg(joinAddresses(m_beaconTargets)));

    // A failed join is only logged: the broadcast targets can still reach that network.
    for (const ListedInterface &listed : interfaces) {
        const QString name = listed.interface.name();
        if (m_discoverySocket->joinMulticastGroup(Beacon::multicastAddress(), listed.interface))
            log(QStringLiteral("joined multicast on ") + name);
        else
            log(QStringLiteral("could not join multicast on %1: %2")
                    .arg(name, m_discoverySocket->errorString()));
    }

    connect(m_discoverySocket.get(), &QUdpSocket::readyRead, this,
            &NearbyTransferService::readDatagrams);
    co_return;
}

void NearbyTransferService::startDiscoveryTimers()
{
    m_beaconTimer = std::make_unique<QTimer>();
    m_beaconTimer->setInterval(beaconInterval);
    connect(m_beaconTimer.get(), &QTimer::timeout, this, &NearbyTransferService::sendBeacon);
    m_beaconTimer->start();

    m_expiryTimer = std::make_unique<QTimer>();
    m_expiryTimer->setInterval(expiryInterval);
    connect(m_expiryTimer.get(), &QTimer::timeout, this,
            &NearbyTransferService::removeExpiredPeers);
    m_expiryTimer->start();
}

void NearbyTransferService::closeDiscovery()
{
    // A listener may stop the service from inside a timer tick or a read of this very socket,
    // so the objects are deleted once control is back in the event loop.
    const auto release = [this](auto &owned) {
        if (!owned)
            return;
        // Disconnecting before deleteLater keeps a signal already queued from calling into the
        // service after discovery is closed.
        owned->disconnect(this);
        owned.release()->deleteLater();
    };
    if (m_beaconTimer)
        m_beaconTimer->stop();
    if (m_expiryTimer)
        m_expiryTimer->stop();
    release(m_beaconTimer);
    release(m_expiryTimer);
    // Closed before being released, so no further readyRead arrives while it waits for deletion.
    if (m_discoverySocket)
        m_discoverySocket->close();
    release(m_discoverySocket);
}

void NearbyTransferService::readDatagrams()
{
    QUdpSocket *socket = m_discoverySocket.get();
    // handleBeacon calls notify, and a listener may close discovery. The socket is therefore
    // checked against the member on each pass, and the remaining datagrams are abandoned once it
    // is gone.
    while (socket != nullptr && socket == m_discoverySocket.get() &&
           socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        handleBeacon(datagram.data(), datagram.senderAddress());
    }
}

void NearbyTransferService::sendBeacon()
{
    // Without a receiver, transferPort would be 0, and peers discard beacons with a port of 0 or
    // less anyway.
    if (!m_discoverySocket || !m_receiverServer)
        return;
    const QByteArray bytes = Beacon::encode(m_deviceId, m_displayName, transferPort());
    for (const QHostAddress &target : std::as_const(m_beaconTargets))
        m_discoverySocket->writeDatagram(bytes, target, Beacon::port);
}

void NearbyTransferService::handleBeacon(const QByteArray &payload, const QHostAddress &sender)
{
    const std::optional<boost::json::object> beacon = parseObject(payload);
    if (!beacon)
        return;
    const boost::json::value *protocol = beacon->if_contains("protocol");
    if (protocol == nullptr || !protocol->is_string() || protocol->get_string() != Beacon::protocol)
        return;
    const boost::json::value *id = beacon->if_contains("id");
    // This instance also hears its own beacons, through broadcast and multicast; matching its id
    // drops them.
    if (id != nullptr && id->is_string() &&
        QString::fromUtf8(id->get_string().data(), qsizetype(id->get_string().size())) ==
            m_deviceId)
        return;
    NearbyPeer peer = NearbyPeer::fromBeacon(*beacon, sender, now());
    // A beacon without a usable port (0 or negative) lists no peer, since nothing could be sent to
    // it.
    if (peer.transferPort() <= 0)
        return;

    const auto known = std::find_if(m_peersById.begin(), m_peersById.end(),
                                    [&](const NearbyPeer &p) { return p.id() == peer.id(); });
    // Replacing the stored peer refreshes its address and lastSeen; only the first sighting is
    // logged.
    if (known != m_peersById.end()) {
        *known = std::move(peer);
    } else {
        log(QStringLiteral("discovered %1 (%2) at %3")
                .arg(peer.name(), peer.platformLabel(), peer.addressLabel()));
        m_peersById.push_back(std::move(peer));
    }
    // Called for every accepted beacon, even an unchanged one, so listeners hear from each peer
    // about every 2 seconds.
    notify();
}

void NearbyTransferService::removeExpiredPeers()
{
    // For example, at 12:00:20 the cutoff is 12:00:10, and a peer last seen at 12:00:09 is
    // removed.
    const QDateTime cutoff = now().addSecs(-silenceSeconds);
    const auto removed = std::erase_if(
        m_peersById, [&](const NearbyPeer &peer) { return peer.lastSeen() < cutoff; });
    if (removed > 0)
        notify();
}

const QList<NearbyPeer> NearbyTransferService::peers() const
{
    QList<NearbyPeer> sorted(m_peersById.begin(), m_peersById.end());
    // Sorting a copy leaves m_peersById in insertion order. Ties are broken by name using QString
    // comparison, which goes by UTF-16 code unit.
    std::sort(sorted.begin(), sorted.end(), [](const NearbyPeer &a, const NearbyPeer &b) {
        const QString labelA = a.platformLabel();
        const QString labelB = b.platformLabel();
        if (labelA != labelB)
            return labelA < labelB;
        return a.name() < b.name();
    });
    return sorted;
}
