/*
 * Diagnoses discovery by opening a discovery socket as an instance would and printing what it
 * sees, one flushed line at a time. After the interfaces, beacon targets and port state, it sends
 * its own beacon for the whole wait while a datagram handler collects echoes of it and other
 * peers' beacons into state shared with the coroutine. It then reads the nftables rule set and
 * prints the peers heard. A single verdict names the first cause found, checked in order: the
 * port, the firewall, no network, lost own beacons, nobody heard.
 */
#include "doctor.h"

#include "cli_options.h"
#include "log.h"
#include "protocol/protocol.h"
#include "services/beacon.h"
#include "services/discovery_socket.h"
#include "services/uuid.h"

#include <QCoroProcess>
#include <QCoroTimer>
#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <cstdio>

namespace {

using namespace std::chrono_literals;

// Flushed at once so each line shows during the wait even when stdout is a pipe.
void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QStringList addressTexts(const QList<QHostAddress> &addresses)
{
    QStringList texts;
    for (const QHostAddress &address : addresses)
        texts.append(address.toString());
    return texts;
}

// IPv4 interfaces other than loopback, with their addresses and prefix lengths; the same
// choice discovery makes.
int reportInterfaces(const QStringList &joined, const QStringList &failed)
{
    // Link-local addresses (169.254.x.x) are left out too; only interfaces with at least one
    // remaining address count.
    int count = 0;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        QStringList addresses;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() &&
                !ip.isLinkLocal())
                addresses.append(ip.toString() + QLatin1Char('/') +
                                 QString::number(entry.prefixLength()));
        }
        if (addresses.isEmpty())
            continue;
        ++count;
        // joined wins over failed; an interface in neither list was not tried by the socket.
        const QString group = joined.contains(interface.name())   ? QStringLiteral("joined")
                              : failed.contains(interface.name()) ? QStringLiteral("NOT joined")
                                                                  : QStringLiteral("not tried");
        // A down interface is still listed, with "(down)" after its addresses.
        const bool up = interface.flags().testFlag(QNetworkInterface::IsUp);
        say(QStringLiteral("  %1: %2%3; multicast group %4")
                .arg(interface.name(), addresses.join(QStringLiteral(", ")),
                     up ? QString() : QStringLiteral(" (down)"), group));
    }
    if (count == 0)
        say(QStringLiteral("  none: this computer has no IPv4 network besides loopback"));
    return count;
}

// When readable is false, blocking stays empty and says nothing about the firewall.
struct Firewall
{
    bool readable = false;
    QStringList blocking; // rules or policies that stop beacons or transfers
};

// Reads the nftables rule set, if this user may; never changes it. Rules that drop or reject
// the discovery port, and input chains whose policy drops what no rule accepts, stand in the
// way of discovery (and of incoming transfers).
QCoro::Task<Firewall> readFirewall()
{
    Firewall firewall;
    const QString nft = QStandardPaths::findExecutable(QStringLiteral("nft"));
    if (nft.isEmpty())
        co_return firewall;
    // Waits up to 5 s for nft; a non-zero exit, as for a user not allowed to read the rules,
    // leaves readable false.
    QProcess process;
    // Named, not braced inside the await: GCC 12 cannot put that array in a coroutine frame.
    QStringList arguments;
    arguments << QStringLiteral("list") << QStringLiteral("ruleset");
    co_await qCoro(process).start(nft, arguments);
    co_await qCoro(process).waitForFinished(5000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return firewall;
    firewall.readable = true;
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QString port = QString::number(Protocol::discoveryPort);
    // Holds the second word of the latest "chain NAME" line, so each rule is credited to the chain
    // that encloses it.
    QString chain;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QStringLiteral("chain ")))
            chain = line.section(QLatin1Char(' '), 1, 1);
        // Plain text matching: the port number is looked for anywhere in a line that drops or
        // rejects.
        const bool stops =
            line.contains(QStringLiteral(" drop")) || line.contains(QStringLiteral(" reject"));
        // A base chain declares its hook and policy on one line, as in "type filter hook input
        // priority 0; policy drop;".
        if (line.contains(QStringLiteral("hook input")) &&
            line.contains(QStringLiteral("policy drop")))
            firewall.blocking.append(QStringLiteral("chain %1 drops incoming packets by default "
                                                    "(%2)")
                                         .arg(chain, line));
        else if (stops && line.contains(port))
            firewall.blocking.append(QStringLiteral("chain %1: %2").arg(chain, line));
    }
    co_return firewall;
}

} // namespace

QCoro::Task<int> runDoctor(std::chrono::milliseconds wait)
{
    // The report says what the socket's own log lines would.
    QLoggingCategory::setFilterRules(QStringLiteral("tovaro.info=false"));
    say(QStringLiteral("Discovery on this computer"));
    DiscoverySocket socket;
    std::optional<QString> bindProblem;
    // A failed open is recorded, not fatal, so the rest of the report still prints and the verdict
    // names it.
    try {
        socket.open();
    } catch (const std::exception &error) {
        bindProblem = QString::fromUtf8(error.what());
    }

    say(QStringLiteral("Interfaces:"));
    // Read after open, since the joined and failed lists come from opening the socket.
    const int interfaces = reportInterfaces(socket.joinedInterfaces(), socket.failedInterfaces());
    say(QStringLiteral("Beacon targets (UDP %1): %2")
            .arg(Protocol::discoveryPort)
            .arg(addressTexts(socket.targets()).join(QStringLiteral(", "))));
    say(QStringLiteral("Discovery port UDP %1: %2")
            .arg(Protocol::discoveryPort)
            .arg(bindProblem ? QStringLiteral("cannot be used: ") + *bindProblem
                             : QStringLiteral("bound, shared with any other instance here")));

    // Our own beacon, under an id of its own, and every other instance's.
    const QString ownId = newUuid();
    // A fresh id on each run, so our own echo is known by byte equality and any other peer's
    // beacon is not.
    const QByteArray ownBeacon = Beacon::encode(ownId, QStringLiteral("tovaro-cli doctor"), 1);
    bool ownCameBack = false;
    QMap<QString, QString> heard; // id: "name at address"
    // The handler captures ownCameBack and heard by reference; its context is the socket, which
    // lives in the same frame as those variables.
    QObject::connect(&socket, &DiscoverySocket::datagramReceived, &socket,
                     [&](const QByteArray &payload, const QHostAddress &sender) {
                         if (payload == ownBeacon) {
                             ownCameBack = true;
                             return;
                         }
                         const auto peer =
                             Beacon::decode(payload, sender, QDateTime::currentDateTime());
                         // Drops decoded beacons that carry our own id.
                         if (peer && peer->id() != ownId)
                             heard.insert(peer->id(), QStringLiteral("%1 at %2")
                                                          .arg(Log::printable(peer->name()),
                                                               peer->addressLabel()));
                     });
    if (!bindProblem) {
        // Every 2 s like an instance, so others that answer newcomers answer us too.
        for (auto waited = 0ms; waited <= wait; waited += 500ms) {
            if (waited.count() % 2000 == 0)
                socket.sendToAll(ownBeacon);
            co_await QCoro::sleepFor(std::min(500ms, wait - waited + 1ms));
        }
        say(QStringLiteral("Own beacon: %1")
                .arg(ownCameBack ? QStringLiteral("came back to us, so this computer's network "
                                                  "stack lets beacons through")
                                 : QStringLiteral("did NOT come back")));
    }

    // The firewall is read even when the port could not be bound.
    const Firewall firewall = co_await readFirewall();
    if (!firewall.readable) {
        say(QStringLiteral("Firewall: its rules cannot be read here (nft missing, or run as "
                           "root to check them)"));
    } else if (firewall.blocking.isEmpty()) {
        say(QStringLiteral("Firewall: no rule stops UDP %1 or incoming transfers")
                .arg(Protocol::discoveryPort));
    } else {
        say(QStringLiteral("Firewall: these rules stand in the way:"));
        for (const QString &rule : firewall.blocking)
            say(QStringLiteral("  ") + rule);
    }

    // Shown in seconds, e.g. 2500 ms prints 2.5.
    say(QStringLiteral("Peers heard within %1 s: %2")
            .arg(double(wait.count()) / 1000)
            .arg(heard.isEmpty() ? QStringLiteral("none") : QString::number(heard.size())));
    for (const QString &peer : std::as_const(heard))
        say(QStringLiteral("  ") + peer);

    // Checks run from the most basic cause to the least, and only the first that holds is
    // reported.
    QString verdict;
    if (bindProblem)
        verdict = QStringLiteral("another program holds UDP %1 without sharing it; close it, "
                                 "or reach peers with `tovaro-cli send --to-address HOST:PORT`")
                      .arg(Protocol::discoveryPort);
    else if (!firewall.blocking.isEmpty())
        verdict = QStringLiteral("the firewall drops beacons or transfers: allow UDP %1 and "
                                 "incoming TCP for Tovaro, or send with `tovaro-cli send "
                                 "--to-address HOST:PORT` from a computer it does not block")
                      .arg(Protocol::discoveryPort);
    else if (interfaces == 0)
        verdict = QStringLiteral("this computer is on no network: connect it to the same "
                                 "network as the other computer");
    else if (!ownCameBack)
        verdict = QStringLiteral("our own beacons do not come back: something on this "
                                 "computer drops them (a firewall this check cannot read?)");
    else if (heard.isEmpty())
        verdict = QStringLiteral("this computer sends beacons but hears nobody: the other "
                                 "computer may be on another network or subnet, behind a VPN, "
                                 "or the Wi-Fi keeps its clients apart; try `tovaro-cli send "
                                 "--to-address HOST:PORT` with the port shown in the other "
                                 "window");
    else
        verdict = QStringLiteral("discovery works: %1 heard").arg(heard.size());
    say(QStringLiteral("Verdict: ") + verdict);
    socket.close();
    // The exit code depends only on peers heard, so a bind failure gives noPeer as well.
    co_return heard.isEmpty() ? CliExit::noPeer : CliExit::ok;
}
