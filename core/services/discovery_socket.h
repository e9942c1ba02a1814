#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

class QUdpSocket;

// The UDP socket beacons come and go by: bound to the discovery port on every interface,
// joined to the multicast group on each network interface, and sending to every target.
class DiscoverySocket : public QObject
{
    Q_OBJECT

public:
    explicit DiscoverySocket(QObject *parent = nullptr);
    ~DiscoverySocket() override;

    // Binds with address and port reuse (without port reuse where that is refused), turns on
    // broadcast and joins the group. Throws std::runtime_error when the socket cannot serve.
    void open();
    // Stops reading and sending at once; safe from inside datagramReceived.
    void close();
    bool isOpen() const;

    // The multicast group, the limited broadcast address and each network's broadcast
    // address, as worked out by the last open.
    const QList<QHostAddress> &targets() const { return m_targets; }
    // Lists the interfaces again and, where they changed (a new network, a cable, a resume
    // from sleep), takes the new broadcast targets and joins the group on the new ones. Cheap
    // enough to call before every beacon.
    void followNetworkChanges();
    // The interfaces the group was joined on, and those where joining failed, by name.
    QStringList joinedInterfaces() const;
    QStringList failedInterfaces() const { return m_joinFailed; }
    // Sends one datagram to every target; a target that refuses it does not stop the others.
    void sendToAll(const QByteArray &datagram);

signals:
    // One per datagram, in arrival order. The receiver may close the socket meanwhile.
    void datagramReceived(const QByteArray &payload, const QHostAddress &sender);

private:
    void readDatagrams();
    void joinGroup();

    std::unique_ptr<QUdpSocket> m_socket;
    QList<QHostAddress> m_targets;
    QList<QHostAddress> m_addresses;              // what the targets were worked out from
    QHash<QString, QList<QHostAddress>> m_joined; // interface name: its addresses when joined
    QStringList m_joinFailed;
    bool m_listed = false; // since the last open
};
