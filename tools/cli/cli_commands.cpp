/*
 * Implements the receive, peers and send commands over a NearbyTransferService, each turning its
 * outcome into a CliExit status. Each command starts the service through startService, does its
 * work, and disposes of the service before returning on every path after a successful start. While
 * transfers run, a TransferReport is connected to the service's transferRecorded and
 * folderFileRecorded signals; both connections are dropped before disposal. Messages for people go
 * to standard error with a fixed prefix, and peer listings go to standard output; any text that
 * comes from peers passes through shown first.
 */
#include "cli_commands.h"

#include "direct_peer.h"
#include "log.h"
#include "services/folder_walk.h"
#include "services/nearby_transfer_service.h"
#include "termination_signal.h"
#include "transfer_report.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

using namespace std::chrono_literals;

// Each line is flushed as it is written, so it reaches a pipe or file at once instead of waiting
// in the stream's buffer.
void printLine(std::FILE *stream, const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stream);
    std::fflush(stream);
}

void printOut(const QString &line)
{
    printLine(stdout, line);
}

void printError(const QString &line)
{
    printLine(stderr, QStringLiteral("tovaro-cli: ") + line);
}

// The count is divided as a double, so 3000 ms prints as "3 s" and 2500 ms as "2.5 s".
QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(duration.count() / 1000.0) + QStringLiteral(" s");
}

// Names and messages come from peers: printed escaped, they cannot rewrite the terminal.
QString shown(const QString &text)
{
    return Log::printable(text);
}

// One tab-separated line of name, platform, address and id, so scripts can split it on tabs.
QString peerLine(const NearbyPeer &peer)
{
    return QStringLiteral("%1\t%2\t%3\t%4")
        .arg(shown(peer.name()), peer.platformLabel(), peer.addressLabel(), shown(peer.id()));
}

// The result is whether the service runs after start; a failed start is reported here with the
// service's own status text.
QCoro::Task<bool> startService(NearbyTransferService &service)
{
    co_await service.start();
    if (!service.running())
        printError(QStringLiteral("could not start: ") + service.statusText());
    co_return service.running();
}

// An empty `to` takes the first peer in the list. Otherwise an exact id match wins over a name
// match, even when a peer with that name comes earlier in the list.
std::optional<NearbyPeer> matchingPeer(const QList<NearbyPeer> &peers, const QString &to)
{
    if (to.isEmpty())
        return peers.isEmpty() ? std::nullopt : std::optional(peers.first());
    for (const auto &peer : peers)
        if (peer.id() == to)
            return peer;
    for (const auto &peer : peers)
        if (peer.name() == to)
            return peer;
    return std::nullopt;
}

// Without a name to look for, "the first listed peer" only means something once every peer
// has announced itself. Instances answer a newcomer's first beacon at once, so everyone is
// heard within a round trip: the list is taken once no new peer has appeared for this long.
constexpr auto quietTime = 300ms;

// Polls the peer list every 10 ms. A named target is returned as soon as it appears. The
// first-peer choice waits until the number of peers has stayed the same for quietTime. At the
// overall deadline it returns whatever matches then, which may be a first peer picked before the
// quiet time ran out, or nothing.
QCoro::Task<std::optional<NearbyPeer>> waitForPeer(const NearbyTransferService &service, QString to,
                                                   std::chrono::milliseconds wait)
{
    const QDeadlineTimer deadline(wait);
    QDeadlineTimer quiet(quietTime);
    qsizetype heard = 0;
    for (;;) {
        const QList<NearbyPeer> peers = service.peers();
        // Only a change in the count restarts the quiet time, so one peer replacing another
        // between two polls leaves it running.
        if (peers.size() != heard) {
            heard = peers.size();
            quiet.setRemainingTime(quietTime);
        }
        auto peer = matchingPeer(peers, to);
        if (peer && (!to.isEmpty() || quiet.hasExpired()))
            co_return peer;
        if (deadline.hasExpired())
            co_return peer;
        co_await QCoro::sleepFor(10ms);
    }
}

// A file that cannot be sent is a usage error, found before anything starts.
bool checkFiles(const QStringList &files)
{
    // Stops at the first unusable path, so only one problem is reported per run.
    for (const auto &file : files) {
        const QFileInfo info(file);
        QString problem;
        if (!info.exists())
            problem = QStringLiteral("no such file: ");
        else if (!info.isFile() && !info.isDir())
            problem = QStringLiteral("not a regular file or folder: ");
        else if (!info.isReadable())
            problem = QStringLiteral("cannot read: ");
        if (!problem.isEmpty()) {
            printError(problem + shown(file));
            return false;
        }
    }
    return true;
}

} // namespace

// Runs until terminationSignal completes. Both connections are dropped before disposal, so
// anything the service records while shutting down does not reach the report.
QCoro::Task<int> runReceive(NearbyTransferService &service, bool json)
{
    if (!co_await startService(service))
        co_return CliExit::failed;
    printError(QStringLiteral("receiving as %1 on port %2 into %3; stop with Ctrl-C")
                   .arg(shown(service.displayName()))
                   .arg(service.transferPort())
                   .arg(shown(service.inboxPath())));
    TransferReport report(TransferReport::styleFor(json), TransferDirection::incoming);
    const auto connection = QObject::connect(&service, &NearbyTransferService::transferRecorded,
                                             &report, &TransferReport::record);
    const auto folderFiles = QObject::connect(&service, &NearbyTransferService::folderFileRecorded,
                                              &report, &TransferReport::record);
    co_await terminationSignal();
    QObject::disconnect(connection);
    QObject::disconnect(folderFiles);
    co_await service.disposeService();
    co_return CliExit::ok;
}

QCoro::Task<int> runPeers(NearbyTransferService &service, CliOptions options)
{
    // With an address, the instance is asked directly and the service is never started, so there
    // is nothing to dispose of.
    if (!options.address.isEmpty()) {
        const auto reached = co_await reachReceiver(options.address);
        if (const auto *problem = std::get_if<QString>(&reached)) {
            printError(shown(*problem));
            co_return CliExit::noPeer;
        }
        printOut(peerLine(std::get<NearbyPeer>(reached)));
        co_return CliExit::ok;
    }
    const auto wait = options.wait;
    if (!co_await startService(service))
        co_return CliExit::failed;
    // Sleeps for the whole wait and then takes the list as it stands. Unlike send, it never stops
    // early once a peer is heard.
    co_await QCoro::sleepFor(wait);
    const auto peers = service.peers();
    for (const auto &peer : peers)
        printOut(peerLine(peer));
    co_await service.disposeService();
    if (peers.isEmpty()) {
        printError(QStringLiteral("no peers heard within ") + seconds(wait));
        co_return CliExit::noPeer;
    }
    co_return CliExit::ok;
}

QCoro::Task<int> runSend(NearbyTransferService &service, CliOptions options)
{
    // Paths are checked before any network work, so a bad path yields the usage status without
    // starting the service.
    if (!checkFiles(options.files))
        co_return CliExit::usage;
    std::optional<NearbyPeer> peer;
    if (!options.address.isEmpty()) {
        const auto reached = co_await reachReceiver(options.address);
        if (const auto *problem = std::get_if<QString>(&reached)) {
            printError(shown(*problem));
            co_return CliExit::noPeer;
        }
        peer = std::get<NearbyPeer>(reached);
    }
    if (!co_await startService(service))
        co_return CliExit::failed;

    // A peer already reached by address skips the discovery wait entirely.
    if (!peer)
        peer = co_await waitForPeer(service, options.to, options.wait);
    if (!peer) {
        const auto heard = service.peers();
        co_await service.disposeService();
        if (heard.isEmpty()) {
            printError(QStringLiteral("no peers heard within ") + seconds(options.wait));
        } else {
            // Lists every peer that was heard, so the user can retry with one of these names or
            // ids.
            printError(QStringLiteral("no peer named or with the id '%1'; heard:").arg(options.to));
            for (const auto &other : heard)
                printLine(stderr, QStringLiteral("  ") + peerLine(other));
        }
        co_return CliExit::noPeer;
    }

    QStringList paths;
    // For example, two plain files and a folder that walks to 5 files give an expected count of 7.
    qsizetype expected = 0; // outcomes: one per file, folders counted by their files
    bool nothingInFolder = false;
    for (const auto &file : options.files) {
        const QFileInfo info(file);
        paths.append(info.absoluteFilePath());
        if (!info.isDir()) {
            ++expected;
            continue;
        }
        // Walked here for the summary only; the service walks again as it sends.
        const FolderWalk::Result walked = FolderWalk::walk(info.absoluteFilePath());
        expected += walked.files.size();
        // An empty folder sets this flag; at the end it turns an otherwise successful run into the
        // failed status.
        nothingInFolder = nothingInFolder || walked.files.isEmpty();
        const QString skipped = FolderWalk::skippedText(walked);
        QString summary = QStringLiteral("%1: %2 %3")
                              .arg(shown(file))
                              .arg(walked.files.size())
                              .arg(walked.files.size() == 1 ? "file" : "files");
        if (!skipped.isEmpty())
            summary += QStringLiteral("; skipped ") + skipped;
        printError(summary);
    }
    // This call's own entries, followed as they change: the activity list keeps only the
    // newest 30, which a long batch pushes out before it ends.
    TransferReport report(TransferReport::styleFor(options.json), TransferDirection::outgoing);
    const auto connection = QObject::connect(&service, &NearbyTransferService::transferRecorded,
                                             &report, &TransferReport::record);
    const auto folderFiles = QObject::connect(&service, &NearbyTransferService::folderFileRecorded,
                                              &report, &TransferReport::record);
    std::optional<QString> stopped;
    // An exception from sendFiles is caught and its message kept, so the connections are dropped
    // on both paths before anything else happens.
    try {
        co_await service.sendFiles(*peer, paths);
    } catch (const std::exception &error) {
        stopped = QString::fromUtf8(error.what());
    }
    QObject::disconnect(connection);
    QObject::disconnect(folderFiles);
    if (stopped) {
        printError(QStringLiteral("sending stopped: ") + *stopped);
        co_await service.disposeService();
        co_return CliExit::failed;
    }

    co_await service.disposeService();
    // A file the service made no entry for was not sent either.
    const qsizetype outcomes = report.finished();
    if (outcomes < expected) {
        printError(
            QStringLiteral("%1 of %2 files got no outcome").arg(expected - outcomes).arg(expected));
        co_return CliExit::failed;
    }
    // The run succeeds only if every reported outcome succeeded and no given folder was empty.
    co_return report.allSucceeded() && !nothingInFolder ? CliExit::ok : CliExit::failed;
}
