/*
 * Adapts NearbyTransferService to HomeSource. Each query and action is forwarded unchanged, and
 * the service's listener callback is turned into the changed() signal. The listener is registered
 * in the constructor and removed in the destructor, so announcements reach this object only while
 * it exists.
 */
#pragma once

#include "services/nearby_transfer_service.h"
#include "ui/home_source.h"

// The home screen's view of the real service. Listens to the service for as long as it
// exists; the service must outlive it.
class ServiceHomeSource final : public HomeSource
{
public:
    explicit ServiceHomeSource(NearbyTransferService &service, QObject *parent = nullptr)
        : HomeSource(parent), m_service(service),
          m_listener(service.addListener([this] { emit changed(); }))
    {}
    ~ServiceHomeSource() override { m_service.removeListener(m_listener); }

    bool running() const override { return m_service.running(); }
    QString statusText() const override { return m_service.statusText(); }
    QString displayName() const override { return m_service.displayName(); }
    QString inboxPath() const override { return m_service.inboxPath(); }
    qint64 transferPort() const override { return m_service.transferPort(); }
    QList<NearbyPeer> peers() const override { return m_service.peers(); }
    QList<TransferRecord> activity() const override { return m_service.activity(); }

    QCoro::Task<> toggle() override { return m_service.toggle(); }
    QCoro::Task<> revealInbox() override { return m_service.revealInbox(); }
    QCoro::Task<> sendFiles(NearbyPeer peer, QStringList paths) override
    {
        // Both arguments are taken by value and moved on to the service.
        return m_service.sendFiles(std::move(peer), std::move(paths));
    }
    bool cancelTransfer(const QString &id) override { return m_service.cancelTransfer(id); }

private:
    // A reference, not ownership: the destructor calls into the service, so the service must still
    // exist at that point.
    NearbyTransferService &m_service;
    NearbyTransferService::ListenerId m_listener;
};
