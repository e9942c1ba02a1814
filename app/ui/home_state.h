#pragma once

#include "facilities/drop_target.h"
#include "models/nearby_peer.h"
#include "ui/activity_list_model.h"
#include "ui/coalesced_call.h"
#include "ui/home_source.h"
#include "ui/peer_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class FileOpenDialog;
class SecurityScopedAccess;

// The platform facilities the home screen uses. They live as long as the process, so a flow
// may still use them after the screen has gone.
struct HomeFacilities
{
    DropTarget *dropTarget = nullptr;       // optional: without it the window takes no drops
    SecurityScopedAccess *access = nullptr; // required
    FileOpenDialog *fileDialog = nullptr;   // required
};

// The home screen's only state (the remembered peer choice and the drag flag), what the views
// show of the service, and the two ways of sending: dropping files and choosing them.
class HomeState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root makes the home screen's state.")

    Q_PROPERTY(bool running READ running NOTIFY sourceChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY sourceChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY sourceChanged)
    Q_PROPERTY(QString inboxPath READ inboxPath NOTIFY sourceChanged)
    Q_PROPERTY(qint64 transferPort READ transferPort NOTIFY sourceChanged)
    Q_PROPERTY(PeerListModel *peers READ peerModel CONSTANT)
    Q_PROPERTY(ActivityListModel *activity READ activityModel CONSTANT)
    Q_PROPERTY(QString targetPeerId READ targetPeerId NOTIFY targetPeerIdChanged)
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY targetPeerIdChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)

public:
    HomeState(std::shared_ptr<HomeSource> source, HomeFacilities facilities,
              QObject *parent = nullptr);
    ~HomeState() override;

    // As of the last refresh, so each value changes with sourceChanged and with the lists.
    bool running() const { return m_shown.running; }
    QString statusText() const { return m_shown.statusText; }
    QString displayName() const { return m_shown.displayName; }
    QString inboxPath() const { return m_shown.inboxPath; }
    qint64 transferPort() const { return m_shown.transferPort; }
    PeerListModel *peerModel() { return &m_peers; }
    ActivityListModel *activityModel() { return &m_activity; }

    // The peer sends go to: the one last tapped while it is listed, else the first one.
    std::optional<NearbyPeer> selectedPeer(const QList<NearbyPeer> &peers) const;
    const std::optional<QString> &selectedPeerId() const { return m_selectedPeerId; }
    // The id of selectedPeer() over the current peers; empty when no peer is listed.
    QString targetPeerId() const { return m_targetPeerId; }
    bool hasTarget() const { return m_hasTarget; }
    bool dragging() const { return m_dragging; }

    Q_INVOKABLE void selectPeer(const QString &peerId);
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void revealInbox();
    Q_INVOKABLE void cancelTransfer(const QString &recordId);
    // Start chooseFilesFlow() or chooseFolderFlow() and return at once.
    Q_INVOKABLE void chooseFiles();
    Q_INVOKABLE void chooseFolder();

    void dragEntered() { setDragging(true); }
    void dragExited() { setDragging(false); }
    // Clears the highlight and starts sendDroppedFiles() for the target without waiting.
    void dropDone(const QList<DroppedItem> &items);

    // Opens every access the items need, sends their non-empty paths, then releases the
    // accesses last-granted first, also when opening or sending failed.
    QCoro::Task<> sendDroppedFiles(NearbyPeer peer, QList<DroppedItem> items);
    // Sends the chosen files to the peer that was the target when it started.
    QCoro::Task<> chooseFilesFlow();
    // The same for one chosen folder, sent whole.
    QCoro::Task<> chooseFolderFlow();

signals:
    void sourceChanged();
    void targetPeerIdChanged();
    void draggingChanged();

private:
    // What the screen shows of the source besides the two lists.
    struct Shown
    {
        bool running = false;
        QString statusText;
        QString displayName;
        QString inboxPath;
        qint64 transferPort = 0;

        bool operator==(const Shown &other) const = default;
    };

    enum class Choice { files, folder };
    // Sends what the dialog answers to the peer that was the target when it opened.
    QCoro::Task<> chooseAndSend(Choice choice);
    void refresh();
    void setDragging(bool dragging);

    std::shared_ptr<HomeSource> m_source;
    HomeFacilities m_facilities;
    PeerListModel m_peers;
    ActivityListModel m_activity;
    std::optional<QString> m_selectedPeerId;
    QString m_targetPeerId;
    bool m_hasTarget = false;
    bool m_dragging = false;
    Shown m_shown;
    // The source announces every accepted beacon; the screen follows once per turn of the
    // event loop, however many announcements came in it.
    CoalescedCall m_refreshLater{this, [this] { refresh(); }};
};
