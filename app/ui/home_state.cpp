/*
 * Keeps the home screen's view of a HomeSource up to date and turns taps, drops and dialog answers
 * into sends. Announcements from the source only request a coalesced refresh, while a tap
 * refreshes at once. refresh() copies both lists into the models, works out the target peer again,
 * and emits each change signal only when its values differ. The sending flows are coroutines
 * started without waiting; each copies the shared source and the facility pointers into its own
 * frame before its first co_await. The remembered peer id is only stored; the target is worked out
 * from the current list each time it is needed.
 */
#include "ui/home_state.h"

#include "detached_task.h"
#include "facilities/file_open_dialog.h"
#include "facilities/security_scoped_access.h"

#include <exception>
#include <utility>

namespace {

// Keeps order and drops only empty strings; callers pass even an empty result on to sendFiles.
QStringList nonEmpty(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths) {
        if (!path.isEmpty())
            result.append(path);
    }
    return result;
}

} // namespace

HomeState::HomeState(std::shared_ptr<HomeSource> source, HomeFacilities facilities, QObject *parent)
    : QObject(parent), m_source(std::move(source)), m_facilities(facilities)
{
    // The lambda captures this without a guard; the connection uses this as its context, so Qt
    // drops it when the state is destroyed.
    connect(m_source.get(), &HomeSource::changed, this, [this] { m_refreshLater.request(); });
    // Without a drop target none of the three handlers is connected, so dragging stays false.
    if (m_facilities.dropTarget) {
        connect(m_facilities.dropTarget, &DropTarget::dragEntered, this, &HomeState::dragEntered);
        connect(m_facilities.dropTarget, &DropTarget::dragExited, this, &HomeState::dragExited);
        connect(m_facilities.dropTarget, &DropTarget::dropped, this, &HomeState::dropDone);
    }
    // Fills the models and properties before any view binds to them, without waiting for the first
    // announcement.
    refresh();
}

HomeState::~HomeState() = default;

std::optional<NearbyPeer> HomeState::selectedPeer(const QList<NearbyPeer> &peers) const
{
    if (peers.isEmpty())
        return std::nullopt;
    // A remembered id that is no longer listed is kept. Example: tap B in [A, B], then B leaves
    // and the target falls back to A; when B returns, B is the target again.
    if (m_selectedPeerId) {
        for (const NearbyPeer &peer : peers) {
            if (peer.id() == *m_selectedPeerId)
                return peer;
        }
    }
    return peers.first();
}

void HomeState::selectPeer(const QString &peerId)
{
    // Stored even if no listed peer has this id; refresh() decides whether the target actually
    // changed.
    m_selectedPeerId = peerId;
    refresh();
}

void HomeState::toggle()
{
    startDetached(m_source->toggle());
}

void HomeState::cancelTransfer(const QString &recordId)
{
    // The result is ignored, so cancelling an id with no transfer running does nothing here.
    m_source->cancelTransfer(recordId);
}

void HomeState::revealInbox()
{
    startDetached(m_source->revealInbox());
}

void HomeState::chooseFiles()
{
    startDetached(chooseFilesFlow());
}

void HomeState::chooseFolder()
{
    startDetached(chooseFolderFlow());
}

void HomeState::dropDone(const QList<DroppedItem> &items)
{
    // The highlight is cleared before the target check, so a drop with no peer listed still ends
    // the drag.
    setDragging(false);
    // Read from a fresh peer list at drop time, not from m_targetPeerId.
    const std::optional<NearbyPeer> target = selectedPeer(m_source->peers());
    if (!target)
        return;
    startDetached(sendDroppedFiles(*target, items));
}

QCoro::Task<> HomeState::sendDroppedFiles(NearbyPeer peer, QList<DroppedItem> items)
{
    // The frame keeps what it uses: the flow may outlive the screen.
    const std::shared_ptr<HomeSource> source = m_source;
    SecurityScopedAccess *const access = m_facilities.access;
    // Holds bookmarks whose access was granted, in grant order.
    QList<QByteArray> granted;
    std::exception_ptr failure;
    try {
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QByteArray bookmark = items.at(i).bookmark;
            // An item without a bookmark needs no access, but its path is still sent.
            if (bookmark.isEmpty())
                continue;
            // A refused access is not an error: the item's path is still sent, and nothing is
            // released for it.
            const bool accessible = co_await access->startAccess(bookmark);
            if (accessible)
                granted.append(bookmark);
        }
        QStringList paths;
        // Paths come from every item, including refused ones; only empty paths are dropped.
        for (const DroppedItem &item : std::as_const(items))
            paths.append(item.path);
        const QStringList sendable = nonEmpty(paths);
        co_await source->sendFiles(std::move(peer), sendable);
    } catch (...) {
        // Stored rather than rethrown so the releases below still run; a co_await cannot appear
        // inside a catch handler.
        failure = std::current_exception();
    }
    // Every access is released even when one release fails; the first error is passed on.
    while (!granted.isEmpty()) {
        // takeLast releases in reverse: bookmarks granted a, b, c are released c, b, a.
        const QByteArray bookmark = granted.takeLast();
        try {
            co_await access->stopAccess(bookmark);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    // An error from opening or sending wins over any release error.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> HomeState::chooseFilesFlow()
{
    return chooseAndSend(Choice::files);
}

QCoro::Task<> HomeState::chooseFolderFlow()
{
    return chooseAndSend(Choice::folder);
}

QCoro::Task<> HomeState::chooseAndSend(Choice choice)
{
    // The target is fixed before the dialog opens, so a peer tapped while it is up does not change
    // this send. With no peer listed, no dialog opens at all.
    std::optional<NearbyPeer> target = selectedPeer(m_source->peers());
    if (!target)
        co_return;
    const std::shared_ptr<HomeSource> source = m_source;
    FileOpenDialog *const dialog = m_facilities.fileDialog;
    // Plain statements around each co_await: GCC 12 mishandles temporaries of conditional
    // expressions inside a coroutine.
    std::optional<QStringList> chosen;
    // A cancelled folder dialog leaves chosen empty; a chosen folder becomes a one-element list.
    if (choice == Choice::folder) {
        const std::optional<QString> folder = co_await dialog->openFolder();
        if (folder)
            chosen = QStringList(*folder);
    } else {
        chosen = co_await dialog->openFiles();
    }
    QStringList paths;
    if (chosen)
        paths = nonEmpty(*chosen);
    // Also reached when the dialog was cancelled, with an empty path list.
    co_await source->sendFiles(std::move(*target), paths);
}

void HomeState::refresh()
{
    // Done now (a tap), it leaves nothing for a refresh asked for by an announcement.
    m_refreshLater.cancel();
    // The peers are read once, so the model and the target come from the same list.
    const QList<NearbyPeer> peers = m_source->peers();
    m_peers.setPeers(peers);
    m_activity.setActivity(m_source->activity());
    const std::optional<NearbyPeer> target = selectedPeer(peers);
    const QString targetId = target ? target->id() : QString();
    // The id alone is not enough: a listed peer with an empty id and no peer at all both give an
    // empty targetId, and only hasTarget tells them apart.
    if (targetId != m_targetPeerId || target.has_value() != m_hasTarget) {
        m_targetPeerId = targetId;
        m_hasTarget = target.has_value();
        emit targetPeerIdChanged();
    }
    // The five scalar properties share sourceChanged. Comparing them as one struct means a beacon
    // that only changes the peer list emits nothing here.
    Shown shown{m_source->running(), m_source->statusText(), m_source->displayName(),
                m_source->inboxPath(), m_source->transferPort()};
    if (shown != m_shown) {
        m_shown = std::move(shown);
        emit sourceChanged();
    }
}

void HomeState::setDragging(bool dragging)
{
    // Repeated drag-enter events emit draggingChanged only once.
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    emit draggingChanged();
}
