// Discovery through the service: beacons that arrive on the discovery socket make, refresh and
// (after silence) drop peers, our own beacon is never a peer, and what it logs.
#include "support/datagrams.h"
#include "support/log_capture.h"
#include "support/test_service.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Joins the beacon text by plain concatenation, with no escaping, so id, name and platform must
// not contain quotes or backslashes. The port is inserted without quotes, as a JSON number, and
// its default of 8080 is the ":8080" that appears later in address labels.
QByteArray beacon(const QByteArray &id, const QByteArray &name, const QByteArray &platform,
                  const QByteArray &port = "8080")
{
    return R"({"protocol":"tovaro-v1","id":")" + id + R"(","name":")" + name + R"(","platform":")" +
           platform + R"(","transferPort":)" + port + "}";
}

// Keeps the order of addresses, so a QCOMPARE against a literal list also checks the order of the
// targets.
QStringList texts(const QList<QHostAddress> &addresses)
{
    QStringList result;
    for (const QHostAddress &address : addresses)
        result.append(address.toString());
    return result;
}

QStringList names(const QList<NearbyPeer> &peers)
{
    QStringList result;
    for (const NearbyPeer &peer : peers)
        result.append(peer.name());
    return result;
}

} // namespace

// QtTest calls init before each test and cleanup after it, so every test starts with a freshly
// started service and an empty log.
class TestDiscovery : public QObject
{
    Q_OBJECT

private:
    // init creates the capture before the service and cleanup destroys it after the service, so
    // the capture covers the service's whole life, start and shutdown lines included.
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<TestService> m_test;
    // init never resets this counter, so marker ids keep rising over the whole run and never
    // repeat between tests.
    int m_markers = 0;

    NearbyTransferService &service() { return m_test->service; }
    bool listed(const QString &id) const
    {
        for (const NearbyPeer &peer : m_test->service.peers())
            if (peer.id() == id)
                return true;
        return false;
    }
    // Sends payload to the discovery port, then a marker beacon, and waits for the marker:
    // datagrams on loopback arrive in order, so payload has been handled by then. The marker
    // is forgotten again (by expiry) so that only payload's effect remains to be seen.
    void hear(const QByteArray &payload)
    {
        // A fresh id on every call matters because a marker from an earlier call can still be
        // listed, and that old marker would end the wait before this payload had been handled.
        const QByteArray marker = "marker-" + QByteArray::number(++m_markers);
        sendLoopbackDatagram(payload);
        sendLoopbackDatagram(beacon(marker, "marker", "macos"));
        QTRY_VERIFY(listed(QString::fromLatin1(marker)));
    }
    QStringList discoveredLines() const
    {
        QStringList lines = m_log->linesStartingWith(QStringLiteral("Tovaro: discovered "));
        lines.removeIf([](const QString &line) { return line.contains(u"marker"); });
        return lines;
    }
    QStringList peerNames()
    {
        QStringList result = names(service().peers());
        result.removeAll(QStringLiteral("marker"));
        return result;
    }

private slots:
    void init()
    {
        m_log = std::make_unique<LogCapture>();
        m_test = std::make_unique<TestService>();
        await(service().start());
        QVERIFY(service().running());
    }
    // Destroys the service first so that anything it logs while shutting down still reaches a live
    // capture.
    void cleanup()
    {
        m_test.reset();
        m_log.reset();
    }

    // Nothing else is set up here, so the target list holds exactly these two addresses in this
    // order, and the bind line reports both the port and the targets.
    void startWithoutNetworkTargetsTheFixedAddresses()
    {
        QCOMPARE(texts(service().beaconTargets()),
                 (QStringList{"239.72.78.70", "255.255.255.255"}));
        QCOMPARE(m_log->linesStartingWith(QStringLiteral("Tovaro: discovery UDP bound")),
                 QStringList{"Tovaro: discovery UDP bound on 47872; "
                             "targets=239.72.78.70, 255.255.255.255"});
    }

    // The beacons are sent directly rather than through hear(), so no marker peers are involved.
    // The junk datagram must be dropped silently, leaving exactly three peers.
    void beaconsMakePeersAndNotify()
    {
        for (const QByteArray &id : {"p1", "p2", "p3"})
            sendLoopbackDatagram(beacon(id, "Ann " + id, "macos"));
        sendLoopbackDatagram("not a beacon");
        QTRY_COMPARE(service().peers().size(), 3);
        // The check is at least three because each new peer notifies at least once and more
        // notifications may come.
        QVERIFY(m_test->notifications >= 3);
        QCOMPARE(service().peers().first().addressLabel(), QStringLiteral("127.0.0.1:8080"));
        QCOMPARE(discoveredLines(),
                 (QStringList{"Tovaro: discovered Ann p1 (Mac) at 127.0.0.1:8080",
                              "Tovaro: discovered Ann p2 (Mac) at 127.0.0.1:8080",
                              "Tovaro: discovered Ann p3 (Mac) at 127.0.0.1:8080"}));
    }

    void foreignAndOwnBeaconsAreDropped()
    {
        hear("not a beacon");
        // Only the protocol value changes, so the rest is a valid beacon and the version alone
        // causes the drop.
        hear(beacon("p1", "Ann", "macos").replace("tovaro-v1", "tovaro-v2"));
        hear(beacon(service().deviceId().toUtf8(), "Me", "macos"));
        QVERIFY(peerNames().isEmpty());
        QVERIFY(discoveredLines().isEmpty());
    }

    // Advancing the test clock between the beacons shows that lastSeen takes the second beacon's
    // time. A single "discovered" line shows that a refresh replaces the record without being
    // logged as a new discovery.
    void laterBeaconReplacesTheRecord()
    {
        hear(beacon("p1", "Ann", "macos"));
        m_test->clock.advance(2s);
        hear(beacon("p1", "Ann B", "windows", "9000"));
        QCOMPARE(peerNames(), QStringList{"Ann B"});
        const NearbyPeer peer = service().peers().constLast();
        QCOMPARE(peer.addressLabel(), QStringLiteral("127.0.0.1:9000"));
        QCOMPARE(peer.lastSeen(), m_test->clock.now());
        QCOMPARE(discoveredLines().size(), 1);
    }

    void silentPeersExpireOnTheTimer()
    {
        hear(beacon("p1", "Ann", "macos"));
        // Zeroed after hear(), so only notifications from the expiry are counted.
        m_test->notifications = 0;
        m_test->clock.advance(11s);
        // The expiry pass runs every 3 seconds of real time.
        QTRY_VERIFY_WITH_TIMEOUT(service().peers().isEmpty(), 5000);
        // The marker from hear() expires in the same pass as p1, yet only one notification
        // arrives, so an expiry pass notifies once and not once per peer.
        QCOMPARE(m_test->notifications, 1);
    }

    void stopForgetsPeersAndAReturningPeerIsDiscoveredAgain()
    {
        hear(beacon("p1", "Ann", "macos"));
        await(service().stop());
        QVERIFY(service().peers().isEmpty());
        await(service().start());
        hear(beacon("p1", "Ann", "macos"));
        // Two lines in total: stopping forgets p1, so its next beacon counts as a new discovery.
        QCOMPARE(discoveredLines().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
