#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

// The discovery beacon's wire form and where it goes; no sockets here.
namespace Beacon {

inline constexpr quint16 port = 47872;
inline constexpr char protocol[] = "tovaro-v1";

QHostAddress multicastAddress();
QHostAddress broadcastAddress();

// The multicast group, the limited broadcast address, then x.y.z.255 for each given address
// in order, whatever the real mask; repeats keep their first place.
QList<QHostAddress> buildTargets(const QList<QHostAddress> &interfaceAddresses);

// Compact JSON in UTF-8 with the members in their wire order.
QByteArray encode(const QString &deviceId, const QString &displayName, qint64 transferPort);

} // namespace Beacon
