/*
 * Runs the service's life cycle. The constructor fills in a default clock and process launcher.
 * start brings up the device id, inbox folder, file receiver and discovery, in that order. stop
 * closes discovery and the receiver and forgets every known peer. Listeners registered by id are
 * called on each change, followed by the changed signal. m_running and m_starting keep start from
 * running twice while it awaits, and a failure at any step closes what was opened and leaves a
 * status text naming the error.
 */
#include "services/nearby_transfer_service.h"

#include "facilities/standard_folders.h"
#include "http/http_server.h"
#include "log.h"
#include "services/beacon.h"
#include "services/uuid.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <stdexcept>

namespace {

// Returns rather than throws, so callers write throw failure(...) and the throw stays visible at
// the call site.
std::runtime_error failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

QString cleanDisplayName(const QString &hostName)
{
    const QString name = hostName.trimmed();
    // The name is trimmed first, so "  localhost " also falls back to the fixed label, as does an
    // empty host name.
    if (name.isEmpty() || name == u"localhost")
        return QStringLiteral("Tovaro Desktop");
    return name;
}

void makeFolder(const QString &path)
{
    // mkpath also succeeds when the folder already exists, so this throws only when it cannot be
    // created.
    if (!QDir().mkpath(path))
        throw failure(QStringLiteral("could not create the folder %1").arg(path));
}

void startDetachedProcess(const QString &program, const QStringList &arguments)
{
    if (!QProcess::startDetached(program, arguments))
        throw failure(QStringLiteral("could not start %1").arg(program));
}

} // namespace

NearbyTransferService::NearbyTransferService(ServiceDependencies dependencies, QObject *parent)
    : QObject(parent),
      m_dependencies(std::move(dependencies)), m_beaconTargets{Beacon::multicastAddress(),
                                                               Beacon::broadcastAddress()}
{
    // The folders are used here and by every start, so a null pointer is refused at once.
    if (m_dependencies.folders == nullptr)
        throw std::invalid_argument("NearbyTransferService needs the standard folders");
    if (!m_dependencies.now)
        m_dependencies.now = [] { return QDateTime::currentDateTime(); };
    if (!m_dependencies.startDetached)
        m_dependencies.startDetached = startDetachedProcess;
    // Read once per process; every start cleans the same name.
    m_hostName = m_dependencies.folders->hostName();
    // Until start cleans it, the display name is the raw host name.
    m_displayName = m_hostName;
}

NearbyTransferService::~NearbyTransferService() = default;

NearbyTransferService::ListenerId NearbyTransferService::addListener(Listener listener)
{
    // Each call takes the next id, so a removed id does not match a listener added later.
    const ListenerId id = m_nextListenerId++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void NearbyTransferService::removeListener(ListenerId id)
{
    // Removing an id that is not registered changes nothing.
    std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
}

void NearbyTransferService::notify()
{
    // A listener may add or remove listeners; one removed meanwhile is not called.
    std::vector<ListenerId> ids;
    for (const auto &entry : m_listeners)
        ids.push_back(entry.first);
    for (ListenerId id : ids) {
        const auto found = std::find_if(m_listeners.begin(), m_listeners.end(),
                                        [id](const auto &entry) { return entry.first == id; });
        if (found != m_listeners.end()) {
            // Copied before the call, so the listener stays callable even if it removes its own
            // entry from m_listeners.
            const Listener listener = found->second;
            listener();
        }
    }
    emit changed();
}

void NearbyTransferService::log(const QString &message) const
{
    Log::line(message);
}

QDateTime NearbyTransferService::now() const
{
    return m_dependencies.now();
}

QString NearbyTransferService::inboxPath() const
{
    return m_inboxDirectory.value_or(QString());
}

QCoro::Task<> NearbyTransferService::start()
{
    // start awaits between steps; without this guard a second call in the meantime would open the
    // receiver and socket twice.
    if (m_running || m_starting)
        co_return;
    m_starting = true;
    m_statusText = QStringLiteral("Starting");
    // Tells listeners before the first await, so the Starting status is seen while the steps run.
    notify();

    // The step under way stands in for a stack trace in the log: it names where it failed.
    const char *step = "device identifier";
    std::optional<QString> error;
    try {
        m_deviceId = loadOrCreateDeviceId();
        m_displayName = cleanDisplayName(m_hostName);
        step = "inbox folder";
        m_inboxDirectory = prepareInbox();
        step = "file receiver";
        co_await openReceiver();
        step = "discovery socket";
        co_await startDiscoverySocket();
        // An exception after this point still lands in the handler below, which resets both flags
        // and closes everything.
        m_running = true;
        m_statusText = QStringLiteral("Ready");
        step = "first beacon";
        startDiscoveryTimers();
        sendBeacon();
        m_starting = false;
        step = "change listeners";
        notify();
    } catch (const std::exception &exception) {
        error = QString::fromUtf8(exception.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    // On success m_starting was already cleared before the last notify.
    if (!error)
        co_return;

    log(QStringLiteral("start failed: ") + *error);
    qCInfo(lcTovaro).noquote()
        << QStringLiteral("    at NearbyTransferService::start (%1)").arg(QLatin1String(step));
    m_statusText = QStringLiteral("Discovery error: ") + *error;
    m_running = false;
    m_starting = false;
    // Both closes run whatever step failed, since any of the steps may have opened something
    // first.
    closeReceiver();
    // A socket bound before the failure would otherwise hold the port until the next stop.
    closeDiscovery();
    notify();
}

QCoro::Task<> NearbyTransferService::stop()
{
    // Does not check m_running: stopping a stopped service sets Paused and notifies again.
    m_running = false;
    m_statusText = QStringLiteral("Paused");
    closeDiscovery();
    closeReceiver();
    // Peers are forgotten, so a later start rediscovers them from fresh beacons.
    m_peersById.clear();
    notify();
    co_return;
}

QCoro::Task<> NearbyTransferService::toggle()
{
    // While a start is under way m_running is still false, so toggle calls start, which returns at
    // once.
    if (m_running)
        co_await stop();
    else
        co_await start();
}

QCoro::Task<> NearbyTransferService::disposeService()
{
    co_await stop();
}

QCoro::Task<> NearbyTransferService::revealInbox()
{
    // Before a successful prepareInbox there is no folder to show.
    if (!m_inboxDirectory || m_inboxDirectory->isEmpty())
        co_return;
#ifdef Q_OS_MACOS
    const QString program = QStringLiteral("open");
#else
    const QString program = QStringLiteral("xdg-open");
#endif
    // The default launcher throws when the program cannot start, and that exception leaves this
    // task.
    m_dependencies.startDetached(program, {*m_inboxDirectory});
}

QString NearbyTransferService::loadOrCreateDeviceId() const
{
    const std::optional<QString> support = m_dependencies.folders->applicationSupportFolder();
    if (!support || support->isEmpty())
        throw failure(QStringLiteral("the application support folder is unavailable"));
    makeFolder(*support);
    const QString path = QDir(*support).filePath(QStringLiteral("device_id"));

    QFile file(path);
    // An existing non-empty file keeps the same id across runs; an empty or whitespace-only file
    // falls through and gets a new one.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw failure(QStringLiteral("could not read %1: %2").arg(path, file.errorString()));
        QStringDecoder decoder(QStringConverter::Utf8);
        const QString text = QString(decoder(file.readAll())).trimmed();
        if (decoder.hasError())
            throw failure(QStringLiteral("%1 is not valid UTF-8").arg(path));
        if (!text.isEmpty())
            return text;
    }

    const QString id = newUuid();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial id.
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly) || output.write(id.toUtf8()) < 0 || !output.commit())
        throw failure(QStringLiteral("could not write %1: %2").arg(path, output.errorString()));
    return id;
}

QString NearbyTransferService::prepareInbox() const
{
    const std::optional<QString> downloads = m_dependencies.folders->downloadsFolder();
    const std::optional<QString> documents = m_dependencies.folders->documentsFolder();
    if (!documents || documents->isEmpty())
        throw failure(QStringLiteral("the Documents folder is unavailable"));
    // Documents must exist even when Downloads is used. With Downloads at /home/u/Downloads, the
    // inbox becomes /home/u/Downloads/Tovaro.
    const QString base = downloads && !downloads->isEmpty() ? *downloads : *documents;
    const QString inbox = QDir(base).filePath(QStringLiteral("Tovaro"));
    makeFolder(inbox);
    return inbox;
}
