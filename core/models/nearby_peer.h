#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QString>

// The kind of computer a peer runs on. The order is part of the model.
enum class PeerPlatform { macos, windows, android, unknown };

namespace PeerPlatforms {
// "Mac", "Windows", "Android" or "Desktop".
QString label(PeerPlatform platform);
} // namespace PeerPlatforms

// One instance heard on the network. An immutable value: a newer beacon makes a new record.
// Made from a beacon by Beacon::decode.
class NearbyPeer
{
public:
    NearbyPeer() = default;
    NearbyPeer(QString id, QString name, PeerPlatform platform, QHostAddress address,
               qint64 transferPort, QDateTime lastSeen);

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    PeerPlatform platform() const { return m_platform; }
    const QHostAddress &address() const { return m_address; }
    qint64 transferPort() const { return m_transferPort; }
    const QDateTime &lastSeen() const { return m_lastSeen; }

    QString addressLabel() const;
    QString platformLabel() const;

    bool operator==(const NearbyPeer &other) const = default;

private:
    QString m_id;
    QString m_name;
    PeerPlatform m_platform = PeerPlatform::unknown;
    QHostAddress m_address;
    qint64 m_transferPort = 0;
    QDateTime m_lastSeen;
};
