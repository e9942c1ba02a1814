/*
 * Declares the list model of nearby peers. HomeState fills it through setPeers and QML reads it by
 * role. Its rows live in m_peers and are updated in place by KeyedListModel's diff.
 */
#pragma once

#include "models/nearby_peer.h"
#include "ui/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>

// The nearby peers in the service's order, one row per peer id.
class PeerListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen's state.")

public:
    // The roles start above Qt::UserRole so they never collide with Qt's own roles.
    enum Role { PeerIdRole = Qt::UserRole + 1, NameRole, PlatformRole, PlatformLabelRole };

    using KeyedListModel::KeyedListModel;

    void setPeers(const QList<NearbyPeer> &peers);
    const QList<NearbyPeer> &peers() const { return m_peers; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<NearbyPeer> m_peers;
};
