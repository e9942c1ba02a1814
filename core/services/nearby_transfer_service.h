#pragma once

#include "models/nearby_peer.h"
#include "models/transfer_record.h"
#include "services/activity_log.h"
#include "services/discovery_socket.h"
#include "services/peer_table.h"
#include "services/receiver.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class StandardFolders;
class UploadJob;

// What the service needs from outside that tests replace: the folders and host name, the
// clock, and how a program is started without waiting for it.
struct ServiceDependencies
{
    StandardFolders *folders = nullptr; // required, not owned
    std::function<QDateTime()> now;     // defaults to the local clock
    // Starts a program with arguments, no shell, not waited for; throws when it cannot start.
    std::function<void(const QString &program, const QStringList &arguments)> startDetached;
};

// The one service object of the process: identity, status, inbox, discovery, receiver,
// sender and activity list. It coordinates parts that each do one job (the discovery socket,
// the peer table, the receiver, one upload job per file, the activity log); every announced
// change calls the listeners and emits changed().
class NearbyTransferService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString inboxPath READ inboxPath NOTIFY changed)
    Q_PROPERTY(qint64 transferPort READ transferPort NOTIFY changed)

public:
    using Listener = std::function<void()>;
    using ListenerId = quint64;

    explicit NearbyTransferService(ServiceDependencies dependencies, QObject *parent = nullptr);
    ~NearbyTransferService() override;

    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

    bool running() const { return m_running; }
    QString statusText() const { return m_statusText; }
    QString displayName() const { return m_displayName; }
    QString deviceId() const { return m_deviceId; }
    QString inboxPath() const;
    qint64 transferPort() const;
    // Sorted by platform label, then name, by character code; a copy the caller owns.
    const QList<NearbyPeer> peers() const { return m_peers.sorted(); }
    // Newest first; a copy the caller owns.
    const QList<TransferRecord> activity() const { return m_activity.records(); }
    const QList<QHostAddress> &beaconTargets() const { return m_discovery.targets(); }

    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> toggle();
    QCoro::Task<> disposeService();
    QCoro::Task<> revealInbox();
    // Sends each path in turn; a folder goes whole, one file after another, as one entry.
    QCoro::Task<> sendFiles(NearbyPeer peer, QStringList paths);
    // Stops the transfer under way with this entry id: it fails with "Cancelled" and nothing
    // of it is kept (of a folder coming in: nothing of its file under way; the files received
    // stay, and its later files are refused). False when no transfer under way or folder
    // coming in has that id.
    Q_INVOKABLE bool cancelTransfer(const QString &id);

signals:
    void changed();
    // An entry of the activity list was added or replaced, with what it now holds; right
    // before the change is announced. Lets a caller follow its own transfers however many
    // others push them off the list.
    void transferRecorded(const TransferRecord &record);
    // A file of a folder under way, as its folder's entry goes: started, progress, sent,
    // received or failed. Named by its relative path (a file coming in: by its path in the
    // inbox); never on the activity list.
    void folderFileRecorded(const TransferRecord &record);

private:
    void notify();
    QDateTime now() const;
    QString loadOrCreateDeviceId() const;
    QString prepareInbox() const;
    QByteArray healthReport() const;

    void startDiscoveryTimers();
    void closeDiscovery();
    void beaconRound();
    void sendBeacon();
    void answerNewcomer();
    void handleBeacon(const QByteArray &payload, const QHostAddress &sender);
    void removeExpiredPeers();

    QCoro::Task<> sendFolder(NearbyPeer peer, QString path);
    void logFailedSend(const TransferRecord &record);
    void addActivity(const TransferRecord &record);
    void replaceActivity(const TransferRecord &record);
    // Progress of an entry under way; a new entry is added at once, the rest is announced at
    // most every 100 ms for all transfers together. Every state of a folder coming in goes this
    // way, the latest winning, so a folder of many small files costs no more than one large one.
    void updateProgress(const TransferRecord &update);
    void announceProgress();

    ServiceDependencies m_dependencies;
    std::vector<std::pair<ListenerId, Listener>> m_listeners;
    ListenerId m_nextListenerId = 1;

    QString m_hostName;
    QString m_deviceId;
    QString m_displayName;
    QString m_statusText = QStringLiteral("Starting");
    bool m_running = false;
    bool m_starting = false; // a start under way is treated like running
    std::optional<QString> m_inboxDirectory;

    DiscoverySocket m_discovery;
    PeerTable m_peers;
    QTimer m_beaconTimer;
    QTimer m_expiryTimer;
    QTimer m_answerTimer;       // an answer to a newcomer held back by the rate limit
    QElapsedTimer m_lastAnswer; // when a newcomer was last answered
    Receiver m_receiver;
    ActivityLog m_activity;
    QHash<QString, TransferRecord> m_pendingProgress; // by id, not yet announced
    QHash<QString, UploadJob *> m_uploads;            // by entry id, while they run
    QSet<QString> m_cancelledFolders;                 // entry ids of folders told to stop
    QTimer m_progressTimer;
};
