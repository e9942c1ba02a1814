#pragma once

#include "models/nearby_peer.h"

#include <QDateTime>
#include <QList>

#include <chrono>
#include <vector>

// The peers heard lately, one record per id. No sockets and no clock of its own: the caller
// says when it is.
class PeerTable
{
public:
    // A peer silent for longer than this is gone.
    static constexpr std::chrono::seconds silence{10};

    // Puts peer in the place of the record with its id, or adds it. True when the id is new.
    bool upsert(NearbyPeer peer);
    // Drops every peer last heard more than `silence` before now; returns how many went.
    qsizetype expire(const QDateTime &now);
    void clear() { m_peers.clear(); }
    bool isEmpty() const { return m_peers.empty(); }
    bool contains(const QString &id) const;

    // By platform label, then name, both by character code; peers alike in both stay in the
    // order first heard. A copy the caller owns.
    QList<NearbyPeer> sorted() const;

private:
    std::vector<NearbyPeer> m_peers; // in the order first heard
};
