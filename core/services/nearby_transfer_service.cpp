/*
 * Runs nearby transfers: it announces this device by periodic beacons, keeps a list of peers from
 * their beacons and expires stale ones, receives through a Receiver and sends files and folders
 * with UploadJob. Each change lands in the activity list and reaches listeners through notify,
 * which also emits changed. Progress updates for known entries are held in m_pendingProgress and
 * flushed together by a single-shot timer, while the first update for an unknown entry is added at
 * once. start opens the inbox, receiver and discovery socket in order; stop and a failed start
 * close them again.
 */
#include "services/nearby_transfer_service.h"

#include "facilities/standard_folders.h"
#include "log.h"
#include "models/transfer_text.h"
#include "services/beacon.h"
#include "services/folder_walk.h"
#include "services/upload_job.h"
#include "services/uuid.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringDecoder>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// A beacon goes out every two seconds, and stale peers are looked for every three.
constexpr auto beaconInterval = 2s;
constexpr auto expiryInterval = 3s;
// Progress is announced at most this often, for all transfers together: a screen cannot show
// more, and every announcement makes the user interface look at the whole list.
constexpr auto progressInterval = 100ms;
// However many newcomers appear at once, answers go out at most this often.
constexpr auto answerInterval = 250ms;
// Reason given to a path that is not a regular file when its turn to be sent comes.
const QString unavailable = QStringLiteral("File unavailable");
// Reason used when the receiver refuses a folder, both for the refused file and for the whole
// folder.
const QString receiverCancelled = QStringLiteral("Cancelled by the receiver");

// The error the service's own steps throw; start catches it and shows its text in the status.
std::runtime_error failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

// Surrounding spaces are trimmed; an empty name or "localhost" is replaced by a fixed name.
QString cleanDisplayName(const QString &hostName)
{
    const QString name = hostName.trimmed();
    if (name.isEmpty() || name == u"localhost")
        return QStringLiteral("Tovaro Desktop");
    return name;
}

// mkpath also makes missing parents and succeeds when the folder already exists.
void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw failure(QStringLiteral("could not create the folder %1").arg(path));
}

// Default for the startDetached dependency; the process runs on apart from this one.
void startDetachedProcess(const QString &program, const QStringList &arguments)
{
    if (!QProcess::startDetached(program, arguments))
        throw failure(QStringLiteral("could not start %1").arg(program));
}

// QString::toStdString converts to UTF-8.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// One peer as a JSON object for the health report.
boost::json::object peerJson(const NearbyPeer &peer)
{
    boost::json::object json;
    json["id"] = utf8(peer.id());
    json["name"] = utf8(peer.name());
    json["platform"] = utf8(peer.platformLabel());
    json["address"] = utf8(peer.address().toString());
    json["transferPort"] = peer.transferPort();
    return json;
}

} // namespace

// The receiver gets callbacks rather than values, so its clock goes through the injected now() and
// its health report shows the state at the moment it is asked. Nothing is opened here; timers are
// only configured.
NearbyTransferService::NearbyTransferService(ServiceDependencies dependencies, QObject *parent)
    : QObject(parent), m_dependencies(std::move(dependencies)),
      m_receiver([this] { return now(); }, [this] { return healthReport(); })
{
    if (m_dependencies.folders == nullptr)
        throw std::invalid_argument("NearbyTransferService needs the standard folders");
    if (!m_dependencies.now)
        m_dependencies.now = [] { return QDateTime::currentDateTime(); };
    if (!m_dependencies.startDetached)
        m_dependencies.startDetached = startDetachedProcess;
    // Read once per process; every start cleans the same name.
    m_hostName = m_dependencies.folders->hostName();
    // Shown uncleaned until start runs cleanDisplayName.
    m_displayName = m_hostName;

    connect(&m_discovery, &DiscoverySocket::datagramReceived, this,
            &NearbyTransferService::handleBeacon);
    // Ongoing receptions go through the throttled progress path, while finished or failed ones
    // replace their entry at once.
    connect(&m_receiver, &Receiver::receiving, this, &NearbyTransferService::updateProgress);
    connect(&m_receiver, &Receiver::received, this, &NearbyTransferService::replaceActivity);
    connect(&m_receiver, &Receiver::receptionFailed, this, &NearbyTransferService::replaceActivity);
    connect(&m_receiver, &Receiver::folderChanged, this, &NearbyTransferService::updateProgress);
    connect(&m_receiver, &Receiver::folderFileChanged, this,
            &NearbyTransferService::folderFileRecorded);
    // Single-shot: the first pending update starts it, announceProgress flushes, and the next
    // update starts it again.
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(progressInterval);
    connect(&m_progressTimer, &QTimer::timeout, this, &NearbyTransferService::announceProgress);
    m_beaconTimer.setInterval(beaconInterval);
    connect(&m_beaconTimer, &QTimer::timeout, this, &NearbyTransferService::beaconRound);
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, &NearbyTransferService::answerNewcomer);
    m_expiryTimer.setInterval(expiryInterval);
    connect(&m_expiryTimer, &QTimer::timeout, this, &NearbyTransferService::removeExpiredPeers);
}

NearbyTransferService::~NearbyTransferService() = default;

NearbyTransferService::ListenerId NearbyTransferService::addListener(Listener listener)
{
    // Ids only grow and are never reused, so removing an id cannot remove a later listener.
    const ListenerId id = m_nextListenerId++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void NearbyTransferService::removeListener(ListenerId id)
{
    // An unknown id changes nothing.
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
            // Copied before the call: a listener that removes itself would otherwise destroy the
            // function while it runs.
            const Listener listener = found->second;
            listener();
        }
    }
    emit changed();
}

QDateTime NearbyTransferService::now() const
{
    return m_dependencies.now();
}

QString NearbyTransferService::inboxPath() const
{
    // Empty until a start has prepared the inbox.
    return m_inboxDirectory.value_or(QString());
}

QCoro::Task<> NearbyTransferService::start()
{
    // A second start while one is running or under way returns at once.
    if (m_running || m_starting)
        co_return;
    m_starting = true;
    m_statusText = QStringLiteral("Starting");

    // The step under way stands in for a stack trace in the log: it names where it failed.
    const char *step = "change listeners";
    std::optional<QString> error;
    try {
        // Inside the guard: a listener that throws here must not leave the service starting
        // for ever.
        notify();
        step = "device identifier";
        m_deviceId = loadOrCreateDeviceId();
        m_displayName = cleanDisplayName(m_hostName);
        step = "inbox folder";
        m_inboxDirectory = prepareInbox();
        // The receiver learns the inbox before it opens, so every reception has a place to go.
        m_receiver.setInbox(*m_inboxDirectory);
        step = "file receiver";
        m_receiver.open();
        step = "discovery socket";
        m_discovery.open();
        m_running = true;
        m_statusText = QStringLiteral("Ready");
        step = "first beacon";
        startDiscoveryTimers();
        // An invalid timer makes answerNewcomer count a full interval as passed, so the first
        // newcomer after a start is answered at once.
        m_lastAnswer.invalidate();
        sendBeacon();
        // Cleared before the last notify so listeners see a finished start; if that notify throws,
        // the failure path below still undoes the start.
        m_starting = false;
        step = "change listeners";
        notify();
    } catch (const std::exception &exception) {
        error = QString::fromUtf8(exception.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    // Only a failure goes on past here.
    if (!error)
        co_return;

    Log::line(QStringLiteral("start failed: ") + *error);
    qCInfo(lcTovaro).noquote()
        << QStringLiteral("    at NearbyTransferService::start (%1)").arg(QLatin1String(step));
    m_statusText = QStringLiteral("Discovery error: ") + *error;
    m_running = false;
    m_starting = false;
    m_receiver.close();
    // A socket bound before the failure would otherwise hold the port until the next stop.
    closeDiscovery();
    notify();
}

QCoro::Task<> NearbyTransferService::stop()
{
    // No guard on the running state: stopping twice just repeats the closing.
    m_running = false;
    m_statusText = QStringLiteral("Paused");
    closeDiscovery();
    m_receiver.close();
    m_peers.clear();
    notify();
    co_return;
}

QCoro::Task<> NearbyTransferService::toggle()
{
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
    // Nothing to show until an inbox was prepared.
    if (!m_inboxDirectory || m_inboxDirectory->isEmpty())
        co_return;
#ifdef Q_OS_MACOS
    const QString program = QStringLiteral("open");
#else
    const QString program = QStringLiteral("xdg-open");
#endif
    // The path is passed as one argument to the opener, with no shell in between.
    m_dependencies.startDetached(program, {*m_inboxDirectory});
}

// Reads the id from device_id in the application support folder. A missing file, or one holding
// only whitespace, gets a new uuid written through QSaveFile, which replaces the file only on
// commit. A file that is not valid UTF-8 fails the start rather than being overwritten.
QString NearbyTransferService::loadOrCreateDeviceId() const
{
    const std::optional<QString> support = m_dependencies.folders->applicationSupportFolder();
    if (!support || support->isEmpty())
        throw failure(QStringLiteral("the application support folder is unavailable"));
    makeFolder(*support);
    const QString path = QDir(*support).filePath(QStringLiteral("device_id"));

    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw failure(QStringLiteral("could not read %1: %2").arg(path, file.errorString()));
        QStringDecoder decoder(QStringConverter::Utf8);
        const QString text = QString(decoder(file.readAll())).trimmed();
        // Checked after the whole content is decoded, so a bad sequence anywhere fails.
        if (decoder.hasError())
            throw failure(QStringLiteral("%1 is not valid UTF-8").arg(path));
        if (!text.isEmpty())
            return text;
    }

    const QString id = newUuid();
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly) || output.write(id.toUtf8()) < 0 || !output.commit())
        throw failure(QStringLiteral("could not write %1: %2").arg(path, output.errorString()));
    return id;
}

// Documents is required even when Downloads exists; the inbox is a "Tovaro" folder in Downloads,
// or in Documents without one, so "/home/u/Downloads" gives "/home/u/Downloads/Tovaro".
QString NearbyTransferService::prepareInbox() const
{
    const std::optional<QString> downloads = m_dependencies.folders->downloadsFolder();
    const std::optional<QString> documents = m_dependencies.folders->documentsFolder();
    if (!documents || documents->isEmpty())
        throw failure(QStringLiteral("the Documents folder is unavailable"));
    const QString base = downloads && !downloads->isEmpty() ? *downloads : *documents;
    const QString inbox = QDir(base).filePath(QStringLiteral("Tovaro"));
    makeFolder(inbox);
    return inbox;
}

qint64 NearbyTransferService::transferPort() const
{
    // sendBeacon treats 0 as nothing to announce.
    return m_receiver.port();
}

// Served by the receiver through the callback given at construction.
QByteArray NearbyTransferService::healthReport() const
{
    boost::json::object health;
    health["ok"] = true;
    health["name"] = utf8(displayName());
    health["status"] = utf8(statusText());
    health["transferPort"] = transferPort();
    boost::json::array peerList;
    for (const auto &peer : peers())
        peerList.push_back(peerJson(peer));
    health["peers"] = std::move(peerList);
    return QByteArray::fromStdString(boost::json::serialize(health));
}

void NearbyTransferService::startDiscoveryTimers()
{
    m_beaconTimer.start();
    m_expiryTimer.start();
}

// All three discovery timers stop with the socket, so none fires on a closed one.
void NearbyTransferService::closeDiscovery()
{
    m_beaconTimer.stop();
    m_expiryTimer.stop();
    m_answerTimer.stop();
    m_discovery.close();
}

void NearbyTransferService::beaconRound()
{
    // Network changes are followed before each round's beacon goes out.
    m_discovery.followNetworkChanges();
    sendBeacon();
}

void NearbyTransferService::sendBeacon()
{
    // No beacon before the socket is open and the receiver has a port.
    if (!m_discovery.isOpen() || transferPort() == 0)
        return;
    m_discovery.sendToAll(Beacon::encode(m_deviceId, m_displayName, transferPort()));
}

// A newcomer announces itself once it starts; answering at once with our own beacon lets it
// list us within a round trip instead of after up to a whole beacon interval. Everyone else
// just hears one more beacon.
void NearbyTransferService::answerNewcomer()
{
    // A pending timer already holds an answer; further newcomers fold into it.
    if (m_answerTimer.isActive())
        return; // already due
    // Answered 100 ms ago: the timer is set for the remaining 150 ms, and its timeout calls this
    // method again, which now finds the full 250 ms passed and sends.
    const auto since = std::chrono::milliseconds(m_lastAnswer.isValid() ? m_lastAnswer.elapsed()
                                                                        : answerInterval.count());
    if (since < answerInterval) {
        m_answerTimer.start(answerInterval - since);
        return;
    }
    m_lastAnswer.start();
    sendBeacon();
}

void NearbyTransferService::handleBeacon(const QByteArray &payload, const QHostAddress &sender)
{
    // Beacons that do not decode are dropped, and so are this device's own beacons heard back.
    std::optional<NearbyPeer> peer = Beacon::decode(payload, sender, now());
    if (!peer || peer->id() == m_deviceId)
        return;
    // Built before the peer is moved into the list.
    const QString announced =
        QStringLiteral("discovered %1 (%2) at %3")
            .arg(Log::printable(peer->name()), peer->platformLabel(), peer->addressLabel());
    // Only when upsert returns true is the peer logged and answered; every beacon still notifies
    // listeners.
    if (m_peers.upsert(std::move(*peer))) {
        Log::line(announced);
        answerNewcomer();
    }
    notify();
}

void NearbyTransferService::removeExpiredPeers()
{
    // expire returns how many peers it removed; listeners hear only about a removal.
    if (m_peers.expire(now()) > 0)
        notify();
}

// Only failed outgoing records are logged, with names made printable.
void NearbyTransferService::logFailedSend(const TransferRecord &record)
{
    if (record.direction() != TransferDirection::outgoing ||
        record.status() != TransferStatus::failed)
        return;
    Log::line(QStringLiteral("sending %1 to %2 failed: %3")
                  .arg(Log::printable(record.fileName()), Log::printable(record.peerName()),
                       Log::printable(record.message().value_or(QString()))));
}

void NearbyTransferService::addActivity(const TransferRecord &record)
{
    logFailedSend(record);
    m_activity.add(record);
    emit transferRecorded(record);
    notify();
}

void NearbyTransferService::replaceActivity(const TransferRecord &record)
{
    logFailedSend(record);
    // The final state drops any queued progress for the entry, so a later flush cannot replace it
    // with an older one.
    m_pendingProgress.remove(record.id());
    m_activity.replace(record);
    emit transferRecorded(record);
    notify();
}

QCoro::Task<> NearbyTransferService::sendFiles(NearbyPeer peer, QStringList paths)
{
    // A peer without a transfer port gets nothing and no entry.
    if (peer.transferPort() <= 0)
        co_return;
    // Paths go one after another, each awaited; a folder goes through sendFolder.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = paths.at(i);
        const QFileInfo file(path);
        if (file.isDir()) {
            co_await sendFolder(peer, path);
            continue;
        }
        const QString id = newUuid();
        const QDateTime createdAt = now();
        // Tested right before the length is taken: a file that vanishes in between is as
        // unavailable as one that was never there, and the files after it are still sent.
        if (!file.isFile()) {
            addActivity(TransferRecord(id, file.fileName(), peer.name(),
                                       TransferDirection::outgoing, TransferStatus::failed,
                                       createdAt, std::nullopt, unavailable));
            continue;
        }
        const TransferRecord sending(id, file.fileName(), peer.name(), TransferDirection::outgoing,
                                     TransferStatus::sending, createdAt, file.size());
        addActivity(sending);
        std::optional<QString> failure;
        UploadJob upload(peer, path, displayName());
        // The job lives in this coroutine's frame; registering it lets cancelTransfer reach it,
        // and it is unregistered before it goes out of scope.
        m_uploads.insert(id, &upload);
        double speed = 0;
        try {
            // The callback captures sending and speed by reference; both outlive the awaited run.
            co_await upload.run([this, &sending, &speed](qint64 sent, double bytesPerSecond) {
                speed = bytesPerSecond;
                updateProgress(sending.withProgress(sent, bytesPerSecond));
            });
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        m_uploads.remove(id);
        // A sent file shows its full size at the last measured speed.
        replaceActivity(
            failure ? sending.copyWith(TransferStatus::failed, *failure)
                    : sending.copyWith(TransferStatus::sent).withProgress(file.size(), speed));
    }
}

QCoro::Task<> NearbyTransferService::sendFolder(NearbyPeer peer, QString path)
{
    // The walk runs aside while this coroutine waits for its result.
    QFuture<FolderWalk::Result> walking = FolderWalk::walkAside(path);
    const FolderWalk::Result walked = co_await walking;
    const int fileCount = int(walked.files.size());
    const QString id = newUuid();
    // cleanPath drops a trailing slash, so "/x/photos/" is named "photos".
    const QString folderName = QFileInfo(QDir::cleanPath(path)).fileName();
    if (walked.skipped() > 0) {
        Log::line(QStringLiteral("sending %1 skips %2")
                      .arg(Log::printable(folderName), FolderWalk::skippedText(walked)));
    }
    const TransferRecord sending =
        TransferRecord(id, folderName, peer.name(), TransferDirection::outgoing,
                       TransferStatus::sending, now(), walked.totalBytes())
            .withFiles(fileCount, 0, 0);
    // An empty folder fails without any upload.
    if (fileCount == 0) {
        addActivity(sending.copyWith(TransferStatus::failed,
                                     QStringLiteral("the folder holds no files to send")));
        co_return;
    }
    addActivity(sending);
    // The receiver keeps all files of one token in one folder, apart from earlier sends.
    const QByteArray folderToken = newUuid().toLatin1();
    qint64 bytesBefore = 0; // of the files done, as the walk measured them
    int sent = 0;
    int failed = 0;
    double speed = 0;
    std::optional<QString> firstFailure;
    std::optional<QString> stopped; // why the folder ended before its last file
    for (qsizetype i = 0; i < walked.files.size() && !stopped; ++i) {
        const FolderWalk::File &file = walked.files.at(i);
        const TransferRecord fileEntry(newUuid(), file.relativePath, peer.name(),
                                       TransferDirection::outgoing, TransferStatus::sending, now(),
                                       file.size);
        emit folderFileRecorded(fileEntry);
        // Counts as they stood before this file, the base for its progress reports.
        const TransferRecord progressed = sending.withFiles(fileCount, sent, failed);
        UploadJob upload(peer, file.path, displayName(),
                         UploadJob::InFolder{file.relativePath, folderToken});
        // Each file's job is registered under the folder's entry id, so cancelling the folder
        // entry cuts off the file under way.
        m_uploads.insert(id, &upload);
        std::optional<QString> failure;
        bool refused = false;
        try {
            co_await upload.run(
                [this, &progressed, &fileEntry, &speed, bytesBefore](qint64 done, double rate) {
                    speed = rate;
                    emit folderFileRecorded(fileEntry.withProgress(done, rate));
                    updateProgress(progressed.withProgress(bytesBefore + done, rate));
                });
        } catch (const FolderRefused &) {
            failure = receiverCancelled;
            refused = true;
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        m_uploads.remove(id);
        // Walked sizes advance even for failed files, so the folder's final progress counts every
        // file it went past.
        bytesBefore += file.size;
        if (failure) {
            ++failed;
            firstFailure = firstFailure.value_or(*failure);
            logFailedSend(fileEntry.copyWith(TransferStatus::failed, *failure));
            emit folderFileRecorded(fileEntry.copyWith(TransferStatus::failed, *failure));
        } else {
            ++sent;
            emit folderFileRecorded(
                fileEntry.copyWith(TransferStatus::sent).withProgress(file.size, speed));
        }
        // remove returns whether the folder was marked, and consumes the mark in the same step.
        if (m_cancelledFolders.remove(id)) {
            stopped = QStringLiteral("Cancelled");
        } else if (refused) {
            stopped = receiverCancelled;
        } else if (failure && !upload.connected()) {
            // A peer that cannot be reached would take each file's whole connection attempt
            // to say so again: the rest fail at once with the same reason.
            for (const FolderWalk::File &rest : walked.files.sliced(i + 1)) {
                ++failed;
                emit folderFileRecorded(TransferRecord(
                    newUuid(), rest.relativePath, peer.name(), TransferDirection::outgoing,
                    TransferStatus::failed, now(), rest.size, *failure));
            }
            break;
        }
    }
    const TransferRecord done =
        sending.withFiles(fileCount, sent, failed).withProgress(bytesBefore, speed);
    if (stopped)
        replaceActivity(done.copyWith(TransferStatus::failed, *stopped));
    else if (failed > 0)
        replaceActivity(done.copyWith(
            TransferStatus::failed, TransferText::folderFailure(failed, fileCount, *firstFailure)));
    else
        replaceActivity(done.copyWith(TransferStatus::sent));
}

void NearbyTransferService::updateProgress(const TransferRecord &update)
{
    // An entry not yet listed is added at once rather than waiting for the timer, as with a
    // reception's first report.
    if (m_activity.find(update.id()) == nullptr) {
        m_pendingProgress.remove(update.id());
        addActivity(update);
        return;
    }
    // A newer update for the same id replaces the pending one, so each flush shows only the latest
    // state per entry.
    m_pendingProgress.insert(update.id(), update);
    if (!m_progressTimer.isActive())
        m_progressTimer.start();
}

void NearbyTransferService::announceProgress()
{
    bool changed = false;
    // exchange empties the pending map before listeners run, so updates arriving during notify
    // wait for the next flush.
    for (const TransferRecord &update : std::exchange(m_pendingProgress, {})) {
        // Only entries still under way: a finished one has its final state already. A folder
        // coming in is never finished for good: its next file may still come.
        const TransferRecord *entry = m_activity.find(update.id());
        const bool incomingFolder =
            update.isFolder() && update.direction() == TransferDirection::incoming;
        if (entry == nullptr || (!entry->isActive() && !incomingFolder))
            continue;
        m_activity.replace(update);
        emit transferRecorded(update);
        changed = true;
    }
    if (changed)
        notify();
}

bool NearbyTransferService::cancelTransfer(const QString &id)
{
    // Sends are looked up first; any other id goes to the receiver. A folder is marked so its loop
    // stops after the file being cut off instead of going on.
    if (UploadJob *upload = m_uploads.value(id)) {
        const TransferRecord *entry = m_activity.find(id);
        if (entry != nullptr && entry->isFolder())
            m_cancelledFolders.insert(id);
        upload->cancel();
        return true;
    }
    return m_receiver.cancel(id);
}
