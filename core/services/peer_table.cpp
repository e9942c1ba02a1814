/*
 * Keeps the peers heard lately in a vector in first-heard order: upsert replaces by id or appends,
 * expire drops the silent against a time the caller gives, and sorted returns an ordered copy.
 */
#include "services/peer_table.h"

#include <algorithm>

bool PeerTable::upsert(NearbyPeer peer)
{
    const auto known = std::find_if(m_peers.begin(), m_peers.end(),
                                    [&](const NearbyPeer &p) { return p.id() == peer.id(); });
    if (known != m_peers.end()) {
        *known = std::move(peer);
        return false;
    }
    m_peers.push_back(std::move(peer));
    return true;
}

qsizetype PeerTable::expire(const QDateTime &now)
{
    // With silence at 10 s and now at 12:00:30, the cutoff is 12:00:20; a peer last seen exactly
    // then stays, since only strictly earlier ones go.
    const QDateTime cutoff = now.addSecs(-silence.count());
    return qsizetype(
        std::erase_if(m_peers, [&](const NearbyPeer &peer) { return peer.lastSeen() < cutoff; }));
}

bool PeerTable::contains(const QString &id) const
{
    return std::any_of(m_peers.begin(), m_peers.end(),
                       [&](const NearbyPeer &peer) { return peer.id() == id; });
}

QList<NearbyPeer> PeerTable::sorted() const
{
    QList<NearbyPeer> sorted(m_peers.begin(), m_peers.end());
    // The stable sort keeps peers equal in both label and name in the order first heard.
    std::stable_sort(sorted.begin(), sorted.end(), [](const NearbyPeer &a, const NearbyPeer &b) {
        const QString labelA = a.platformLabel();
        const QString labelB = b.platformLabel();
        if (labelA != labelB)
            return labelA < labelB;
        return a.name() < b.name();
    });
    return sorted;
}
