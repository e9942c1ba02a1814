/*
 * Gathers received files into bursts and shows one desktop notice per burst over D-Bus.
 * recordTransfer appends an arrival that qualifies and restarts the single-shot quiet timer. When
 * the timer fires, the burst is summarised and shown as a detached task. Notify returns an id that
 * keys m_shown. The ActionInvoked and NotificationClosed signals look a notice up by that id to
 * open a file or the inbox, show the files through the file manager service, or forget the notice.
 */
#include "ui/arrival_notices.h"

#include "detached_task.h"
#include "log.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDir>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariantMap>

#include <exception>

namespace {

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
// Action keys sent with Notify; actionInvoked compares the key it receives against these.
const QString openAction = QStringLiteral("open");
const QString showAction = QStringLiteral("show");
// A bound on notices remembered for their actions, for servers that never report closing.
constexpr qsizetype rememberedNotices = 32;

#ifdef Q_OS_MACOS
const QString openProgram = QStringLiteral("open");
#else
const QString openProgram = QStringLiteral("xdg-open");
#endif

} // namespace

ArrivalNotices::ArrivalNotices(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
    // Each arrival restarts the timer, so a burst ends one gap after its last file. With a 2 s
    // gap, files at 0, 1.5 and 3 s make one notice at 5 s.
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(m_dependencies.quietGap);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        // Taking the burst before showing it means arrivals during the D-Bus call start a new
        // burst.
        const QList<Arrival> burst = std::exchange(m_burst, {});
        if (!burst.isEmpty())
            startDetached(show(summarise(burst)));
    });
    // Without a bus no signals are connected; show later logs that notices are off.
    if (!m_dependencies.bus.isConnected())
        return;
    // Any sender: the service is known by a well-known name, but signals carry its unique one.
    m_dependencies.bus.connect({}, notificationsPath, notificationsService,
                               QStringLiteral("ActionInvoked"), this,
                               SLOT(actionInvoked(uint, QString)));
    m_dependencies.bus.connect({}, notificationsPath, notificationsService,
                               QStringLiteral("NotificationClosed"), this,
                               SLOT(notificationClosed(uint, uint)));
}

void ArrivalNotices::recordTransfer(const TransferRecord &record)
{
    // A folder's files come one by one, each as itself; its entry would count them again.
    if (record.direction() != TransferDirection::incoming ||
        record.status() != TransferStatus::received || record.isFolder())
        return;
    if (m_dependencies.windowInFront && m_dependencies.windowInFront())
        return;
    const auto sameId = [&](const Arrival &arrival) { return arrival.id == record.id(); };
    // A record reported twice by the same id joins the burst only once.
    if (std::any_of(m_burst.cbegin(), m_burst.cend(), sameId))
        return;
    m_burst.append({record.id(), record.fileName(), record.peerName()});
    m_quiet.start();
}

ArrivalNotices::Notice ArrivalNotices::summarise(const QList<Arrival> &arrivals) const
{
    Notice notice;
    QSet<QString> senders;
    QStringList names;
    // Each path is the inbox joined with the file name as it arrived.
    const QDir inbox(m_dependencies.inboxPath ? m_dependencies.inboxPath() : QString());
    for (const Arrival &arrival : arrivals) {
        senders.insert(arrival.peerName);
        names.append(arrival.fileName);
        notice.paths.append(inbox.filePath(arrival.fileName));
    }
    // Only a non-empty burst reaches here, as the timer handler checks.
    const QString sender = arrivals.first().peerName;
    // Three files from one sender read "3 files from Laptop"; from two senders, "3 files
    // received".
    if (arrivals.size() == 1)
        notice.summary = QStringLiteral("Received from %1").arg(sender);
    else if (senders.size() == 1)
        notice.summary = QStringLiteral("%1 files from %2").arg(arrivals.size()).arg(sender);
    else
        notice.summary = QStringLiteral("%1 files received").arg(arrivals.size());
    notice.body = names.join(QStringLiteral(", "));
    return notice;
}

QCoro::Task<> ArrivalNotices::show(Notice notice)
{
    if (!m_dependencies.bus.isConnected()) {
        tellUnavailable(QStringLiteral("no session bus"));
        co_return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        notificationsService, notificationsPath, notificationsService, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("org.tovaro.Tovaro")},
                            {QStringLiteral("category"), QStringLiteral("transfer.complete")}};
    // Freedesktop Notify arguments: app name, replaces id 0 for a new notice, icon, summary, body,
    // action key/label pairs, hints and -1 for the server's default timeout.
    call << QStringLiteral("Tovaro") << uint(0) << QStringLiteral("tovaro") << notice.summary
         << notice.body
         << QStringList{openAction, QStringLiteral("Open"), showAction,
                        QStringLiteral("Show in folder")}
         << hints << int(-1);
    // The task runs detached, so after the await the object may be gone; the pointer tells.
    QPointer<ArrivalNotices> self(this);
    const QDBusPendingReply<uint> reply = co_await m_dependencies.bus.asyncCall(call);
    if (!self)
        co_return;
    if (reply.isError()) {
        tellUnavailable(QStringLiteral("no notification service (%1)").arg(reply.error().name()));
        co_return;
    }
    // Keeps at most rememberedNotices entries; which one is dropped follows the hash's own order.
    if (m_shown.size() >= rememberedNotices)
        m_shown.erase(m_shown.begin());
    // The server's id is the key the action and close signals carry later.
    m_shown.insert(reply.value(), std::move(notice));
}

void ArrivalNotices::actionInvoked(uint id, const QString &actionKey)
{
    const auto found = m_shown.constFind(id);
    if (found == m_shown.cend())
        return;
    const Notice notice = *found;
    // One file opens itself; several open the inbox folder instead.
    if (actionKey == openAction)
        open(notice.paths.size() == 1 ? notice.paths.first() : m_dependencies.inboxPath());
    else if (actionKey == showAction)
        startDetached(showInFolder(notice));
}

void ArrivalNotices::notificationClosed(uint id, uint /*reason*/)
{
    // A closed notice can no longer raise actions, so it is forgotten whatever the reason.
    m_shown.remove(id);
}

QCoro::Task<> ArrivalNotices::showInFolder(Notice notice)
{
    QStringList uris;
    for (const QString &path : std::as_const(notice.paths))
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(
        fileManagerService, fileManagerPath, fileManagerService, QStringLiteral("ShowItems"));
    call << uris << QString();
    QPointer<ArrivalNotices> self(this);
    // Rechecked after the await for the same reason as in show.
    const QDBusPendingReply<> reply = co_await m_dependencies.bus.asyncCall(call);
    if (!self)
        co_return;
    // Without a file manager on the bus the folder itself is the next best thing.
    if (reply.isError())
        open(m_dependencies.inboxPath());
}

void ArrivalNotices::open(const QString &path)
{
    // An empty path or no launcher means there is nothing to open.
    if (path.isEmpty() || !m_dependencies.startDetached)
        return;
    // The error is logged rather than passed on, because this runs from a signal handler or a
    // detached task.
    try {
        m_dependencies.startDetached(openProgram, {path});
    } catch (const std::exception &error) {
        Log::line(
            QStringLiteral("could not open %1: %2").arg(path, QString::fromUtf8(error.what())));
    }
}

void ArrivalNotices::tellUnavailable(const QString &why)
{
    // Only the first cause is logged, so a missing service does not repeat on every burst.
    if (m_toldUnavailable)
        return;
    m_toldUnavailable = true;
    Log::line(QStringLiteral("arrival notices are off: %1").arg(why));
}
