#pragma once

#include "ui/home_source.h"

#include <functional>

// A home screen source whose state a test sets directly. Every setter announces a change;
// sendFiles() records its calls (and may be made to fail) instead of sending.
class FakeHomeSource : public HomeSource
{
    Q_OBJECT

public:
    struct Send
    {
        NearbyPeer peer;
        QStringList paths;
    };

    using HomeSource::HomeSource;

    bool running() const override { return m_running; }
    QString statusText() const override { return m_statusText; }
    QString displayName() const override { return m_displayName; }
    QString inboxPath() const override { return m_inboxPath; }
    qint64 transferPort() const override { return m_transferPort; }
    QList<NearbyPeer> peers() const override { return m_peers; }
    QList<TransferRecord> activity() const override { return m_activity; }

    void setRunning(bool running, const QString &statusText);
    void setDisplayName(const QString &name);
    void setInboxPath(const QString &path);
    void setTransferPort(qint64 port);
    void setPeers(const QList<NearbyPeer> &peers);
    void setActivity(const QList<TransferRecord> &activity);

    QCoro::Task<> toggle() override;
    QCoro::Task<> revealInbox() override;
    QCoro::Task<> sendFiles(NearbyPeer peer, QStringList paths) override;
    bool cancelTransfer(const QString &id) override;

    QList<Send> sends;
    int finishedSends = 0;
    // With holdSends, every send stays in progress until releaseSends().
    bool holdSends = false;
    void releaseSends() { emit sendsReleased(); }
    int toggles = 0;
    int reveals = 0;
    QStringList cancels;
    // Called on every send before it is recorded; may throw to make the send fail.
    std::function<void(const QStringList &paths)> onSend;

signals:
    void sendsReleased();

private:
    bool m_running = true;
    QString m_statusText = QStringLiteral("Ready");
    QString m_displayName = QStringLiteral("studio");
    QString m_inboxPath;
    qint64 m_transferPort = 0;
    QList<NearbyPeer> m_peers;
    QList<TransferRecord> m_activity;
};

// Lets the screen follow what the fake announced: it refreshes on the next turn of the event
// loop, once for all that was announced before.
void nextTurn();

// Short-hand records for screen tests.
NearbyPeer testPeer(const QString &id, const QString &name = {},
                    PeerPlatform platform = PeerPlatform::macos);
TransferRecord testRecord(const QString &id, const QString &fileName,
                          TransferStatus status = TransferStatus::sent,
                          TransferDirection direction = TransferDirection::outgoing);
