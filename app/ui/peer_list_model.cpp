/*
 * Turns the service's peer list into rows for the home screen's views. setPeers applies each new
 * list through the keyed diff, keyed by peer id, so a renamed peer keeps its row and gets a
 * dataChanged rather than a removal and an insertion. data and roleNames expose each peer under
 * the roles that PeerListModel declares.
 */
#include "ui/peer_list_model.h"

namespace {

// The key the views map to an icon and an accent colour.
QString platformKey(PeerPlatform platform)
{
    // unknown breaks out to the fallback after the switch, which also catches a value outside the
    // enumerators.
    switch (platform) {
    case PeerPlatform::macos:
        return QStringLiteral("macos");
    case PeerPlatform::windows:
        return QStringLiteral("windows");
    case PeerPlatform::android:
        return QStringLiteral("android");
    case PeerPlatform::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace

void PeerListModel::setPeers(const QList<NearbyPeer> &peers)
{
    // A tile shows the name and the platform; a newer beacon alone changes neither.
    applyRows(
        m_peers, peers, [](const NearbyPeer &peer) { return peer.id(); },
        [](const NearbyPeer &a, const NearbyPeer &b) {
            return a.name() == b.name() && a.platform() == b.platform();
        });
}

int PeerListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_peers.size());
}

QVariant PeerListModel::data(const QModelIndex &index, int role) const
{
    // Rejects an index from another model or out of range before at() is reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NearbyPeer &peer = m_peers.at(index.row());
    switch (role) {
    case PeerIdRole:
        return peer.id();
    case NameRole:
    // The display role also returns the name, so delegates that use display show it.
    case Qt::DisplayRole:
        return peer.name();
    case PlatformRole:
        return platformKey(peer.platform());
    case PlatformLabelRole:
        return peer.platformLabel();
    default:
        return {};
    }
}

QHash<int, QByteArray> PeerListModel::roleNames() const
{
    // These names are the ones QML delegates bind to, such as model.peerId.
    return {{PeerIdRole, "peerId"},
            {NameRole, "name"},
            {PlatformRole, "platform"},
            {PlatformLabelRole, "platformLabel"}};
}
