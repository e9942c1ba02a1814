/*
 * Implements the display strings of a peer record, whose constructor only stores its arguments.
 */
#include "models/nearby_peer.h"

QString PeerPlatforms::label(PeerPlatform platform)
{
    switch (platform) {
    case PeerPlatform::macos:
        return QStringLiteral("Mac");
    case PeerPlatform::windows:
        return QStringLiteral("Windows");
    case PeerPlatform::android:
        return QStringLiteral("Android");
    case PeerPlatform::unknown:
        break;
    }
    // unknown, and any value outside the enum, falls through to "Desktop".
    return QStringLiteral("Desktop");
}

NearbyPeer::NearbyPeer(QString id, QString name, PeerPlatform platform, QHostAddress address,
                       qint64 transferPort, QDateTime lastSeen)
    : m_id(std::move(id)), m_name(std::move(name)), m_platform(platform),
      m_address(std::move(address)), m_transferPort(transferPort), m_lastSeen(std::move(lastSeen))
{}

QString NearbyPeer::addressLabel() const
{
    return m_address.toString() + QLatin1Char(':') + QString::number(m_transferPort);
}

QString NearbyPeer::platformLabel() const
{
    return PeerPlatforms::label(m_platform);
}
