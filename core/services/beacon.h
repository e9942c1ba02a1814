#pragma once

#include "models/nearby_peer.h"
#include "protocol/protocol.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

// The discovery beacon's wire form, both ways, and where it goes; no sockets here.
namespace Beacon {

inline constexpr quint16 port = Protocol::discoveryPort;

// The multicast group, the limited broadcast address, then x.y.z.255 for each given address
// in order, whatever the real mask; repeats keep their first place.
QList<QHostAddress> buildTargets(const QList<QHostAddress> &interfaceAddresses);

// Compact JSON in UTF-8 with the members in their wire order.
QByteArray encode(const QString &deviceId, const QString &displayName, qint64 transferPort);

// The peer a datagram announces, heard from sender at now; nothing for a datagram that is not
// a JSON object with our protocol tag, or that names no port to send to. Every other member
// is read leniently: malformed UTF-8 is replaced, numbers and text stand in for each other,
// and missing values fall back to defaults.
std::optional<NearbyPeer> decode(const QByteArray &payload, const QHostAddress &sender,
                                 const QDateTime &now);

} // namespace Beacon
