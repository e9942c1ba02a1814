#pragma once

#include "models/nearby_peer.h"
#include "models/transfer_record.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QUdpSocket;
class StandardFolders;
class HttpServer;
class HttpRequest;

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
// sender and activity list. Every announced change calls the listeners and emits changed().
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
    const QList<NearbyPeer> peers() const;
    // Newest first; a copy the caller owns.
    const QList<TransferRecord> activity() const { return m_activity; }
    const QList<QHostAddress> &beaconTargets() const { return m_beaconTargets; }

    QCoro::Task<> start();
    QCoro::Task<> stop();
    QCoro::Task<> toggle();
    QCoro::Task<> disposeService();
    QCoro::Task<> revealInbox();
    QCoro::Task<> sendFiles(NearbyPeer peer, QStringList paths);

signals:
    void changed();

private:
    // Core (service_core.cpp)
    void notify();
    void log(const QString &message) const;
    QDateTime now() const;
    QString loadOrCreateDeviceId() const;
    QString prepareInbox() const;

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

    // Discovery (discovery.cpp)
    friend struct DiscoveryTestAccess; // lets tests feed beacons and run expiry passes
    QCoro::Task<> startDiscoverySocket();
    void startDiscoveryTimers();
    void closeDiscovery();
    void readDatagrams();
    void sendBeacon();
    void handleBeacon(const QByteArray &payload, const QHostAddress &sender);
    void removeExpiredPeers();

    std::vector<NearbyPeer> m_peersById; // insertion order, one record per id
    QList<QHostAddress> m_beaconTargets;
    std::unique_ptr<QUdpSocket> m_discoverySocket;
    std::unique_ptr<QTimer> m_beaconTimer;
    std::unique_ptr<QTimer> m_expiryTimer;

    // Activity (activity.cpp)
    friend struct ActivityTestAccess; // lets tests add and replace entries directly
    void addActivity(const TransferRecord &record);
    void replaceActivity(const TransferRecord &record);

    QList<TransferRecord> m_activity;

    // Receiver (receiver.cpp)
    // Binds all IPv4 interfaces on a port the system picks; throws std::runtime_error.
    QCoro::Task<> openReceiver();
    // Drops the server and every reception in progress at once; nothing when there is none.
    void closeReceiver();
    QCoro::Task<> handleTransferRequest(HttpRequest &request);
    QCoro::Task<> receiveFile(HttpRequest &request);

    std::unique_ptr<HttpServer> m_receiverServer;

    // Sender (sender.cpp)
    QCoro::Task<> postFile(NearbyPeer peer, QString path);
};
