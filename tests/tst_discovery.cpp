// Discovery: where beacons go, what they carry, which ones make a peer, how long a peer is
// kept, and how the list is ordered.
#include "services/beacon.h"
#include "support/datagrams.h"
#include "support/log_capture.h"
#include "support/test_service.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

QByteArray beacon(const QByteArray &id, const QByteArray &name, const QByteArray &platform,
                  const QByteArray &port = "8080")
{
    return R"({"protocol":"tovaro-v1","id":")" + id + R"(","name":")" + name + R"(","platform":")" +
           platform + R"(","transferPort":)" + port + "}";
}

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

const QHostAddress peerAddress(QStringLiteral("10.0.0.9"));

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<TestService> m_test;

    NearbyTransferService &service() { return m_test->service; }
    void feed(const QByteArray &payload, const QHostAddress &from = peerAddress)
    {
        DiscoveryTestAccess::handleBeacon(service(), payload, from);
    }
    void expire() { DiscoveryTestAccess::removeExpiredPeers(service()); }
    QStringList discoveredLines() const
    {
        return m_log->linesStartingWith(QStringLiteral("Tovaro: discovered "));
    }

private slots:
    void init()
    {
        m_log = std::make_unique<LogCapture>();
        m_test = std::make_unique<TestService>();
        await(service().start());
        QVERIFY(service().running());
        m_test->notifications = 0;
    }
    void cleanup()
    {
        m_test.reset();
        m_log.reset();
    }

    void targets_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("targets");
        const QStringList fixed{"239.72.78.70", "255.255.255.255"};
        QTest::newRow("no network") << QStringList{} << fixed;
        QTest::newRow("one network")
            << QStringList{"192.168.1.20"} << fixed + QStringList{"192.168.1.255"};
        QTest::newRow("two addresses, one range")
            << QStringList{"192.168.1.23", "192.168.1.40"} << fixed + QStringList{"192.168.1.255"};
        QTest::newRow("mask is not looked at")
            << QStringList{"10.20.30.40"} << fixed + QStringList{"10.20.30.255"};
        QTest::newRow("first place kept") << QStringList{"10.0.0.5", "192.168.1.2", "10.0.0.9"}
                                          << fixed + QStringList{"10.0.0.255", "192.168.1.255"};
        QTest::newRow("loopback and link-local skipped")
            << QStringList{"127.0.0.1", "169.254.3.4", "172.16.5.6"}
            << fixed + QStringList{"172.16.5.255"};
        QTest::newRow("same as a fixed target") << QStringList{"255.255.255.7"} << fixed;
    }
    void targets()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, targets);
        QList<QHostAddress> input;
        for (const QString &text : addresses)
            input.append(QHostAddress(text));
        QCOMPARE(texts(Beacon::buildTargets(input)), targets);
    }

    void startWithoutNetworkTargetsTheFixedAddresses()
    {
        QCOMPARE(texts(service().beaconTargets()),
                 (QStringList{"239.72.78.70", "255.255.255.255"}));
        QCOMPARE(m_log->linesStartingWith(QStringLiteral("Tovaro: discovery UDP bound")),
                 QStringList{"Tovaro: discovery UDP bound on 47872; "
                             "targets=239.72.78.70, 255.255.255.255"});
    }

    void beaconBytes()
    {
        QCOMPARE(Beacon::encode(QStringLiteral("0f8e3c1a-1b2c-4d5e-8f90-123456789abc"),
                                QStringLiteral("Zoë's \"Mac\""), 51234),
                 QByteArray("{\"protocol\":\"tovaro-v1\","
                            "\"id\":\"0f8e3c1a-1b2c-4d5e-8f90-123456789abc\","
                            "\"name\":\"Zoë's \\\"Mac\\\"\",\"platform\":\"linux\","
                            "\"transferPort\":51234,\"wifi\":true,\"bluetooth\":false}"));
    }

    void acceptance_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("discovered"); // the log line, empty when dropped

        const QString ann = QStringLiteral("Tovaro: discovered Ann (Mac) at 10.0.0.9:8080");
        QTest::newRow("valid") << beacon("p1", "Ann", "macos") << ann;
        QTest::newRow("any member order, extra members")
            << QByteArray(R"({"transferPort":8080,"extra":[1],"wifi":false,"name":"Ann",)"
                          R"("platform":"mac","id":"p1","protocol":"tovaro-v1"})")
            << ann;
        QTest::newRow("port as text") << beacon("p1", "Ann", "macos", R"("8080")") << ann;
        QTest::newRow("port above 16 bits")
            << beacon("p1", "Ann", "macos", "70000")
            << QStringLiteral("Tovaro: discovered Ann (Mac) at 10.0.0.9:70000");
        QTest::newRow("unknown platform")
            << beacon("p1", "Ann", "beos")
            << QStringLiteral("Tovaro: discovered Ann (Desktop) at 10.0.0.9:8080");
        QTest::newRow("malformed UTF-8 is replaced")
            << beacon("p1", "A\xffn", "macos")
            << QStringLiteral("Tovaro: discovered A\uFFFDn (Mac) at 10.0.0.9:8080");

        QTest::newRow("other protocol")
            << QByteArray(beacon("p1", "Ann", "macos")).replace("tovaro-v1", "tovaro-v2")
            << QString();
        QTest::newRow("protocol with a blank")
            << QByteArray(beacon("p1", "Ann", "macos")).replace("tovaro-v1", "tovaro-v1 ")
            << QString();
        QTest::newRow("protocol missing")
            << QByteArray(R"({"id":"p1","name":"Ann","transferPort":8080})") << QString();
        QTest::newRow("own id") << beacon("$OWN", "Me", "macos") << QString();
        QTest::newRow("array") << "[" + beacon("p1", "Ann", "macos") + "]" << QString();
        QTest::newRow("not JSON") << QByteArray("hello") << QString();
        QTest::newRow("cut short") << beacon("p1", "Ann", "macos").chopped(1) << QString();
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("port missing")
            << QByteArray(R"({"protocol":"tovaro-v1","id":"p1","name":"Ann"})") << QString();
        QTest::newRow("port zero") << beacon("p1", "Ann", "macos", "0") << QString();
        QTest::newRow("port negative") << beacon("p1", "Ann", "macos", "-1") << QString();
        QTest::newRow("port not a number") << beacon("p1", "Ann", "macos", R"("x")") << QString();
        QTest::newRow("port with fraction") << beacon("p1", "Ann", "macos", "8080.0") << QString();
    }
    void acceptance()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, discovered);
        payload.replace("$OWN", service().deviceId().toUtf8());
        feed(payload);
        const bool accepted = !discovered.isEmpty();
        QCOMPARE(service().peers().size(), accepted ? 1 : 0);
        QCOMPARE(m_test->notifications, accepted ? 1 : 0);
        QCOMPARE(discoveredLines(), accepted ? QStringList{discovered} : QStringList{});
    }

    void laterBeaconReplacesTheRecord()
    {
        feed(beacon("p1", "Ann", "macos"));
        feed(beacon("p1", "Ann", "macos"));
        feed(beacon("p1", "Ann B", "windows", "9000"), QHostAddress(QStringLiteral("10.0.0.10")));
        QCOMPARE(service().peers().size(), 1);
        const NearbyPeer peer = service().peers().first();
        QCOMPARE(peer.name(), QStringLiteral("Ann B"));
        QCOMPARE(peer.addressLabel(), QStringLiteral("10.0.0.10:9000"));
        QCOMPARE(peer.lastSeen(), m_test->clock.now());
        QCOMPARE(discoveredLines().size(), 1);
        QCOMPARE(m_test->notifications, 3);
    }

    void peerExpiresAfterTenSecondsOfSilence()
    {
        feed(beacon("p1", "Ann", "macos"));
        m_test->clock.advance(5s);
        feed(beacon("p2", "Bob", "macos"));
        m_test->notifications = 0;

        m_test->clock.advance(5s);
        expire(); // p1 silent for exactly 10 s
        QCOMPARE(names(service().peers()), (QStringList{"Ann", "Bob"}));
        QCOMPARE(m_test->notifications, 0);

        m_test->clock.advance(1ms);
        expire();
        QCOMPARE(names(service().peers()), QStringList{"Bob"});
        QCOMPARE(m_test->notifications, 1);
    }

    void oneExpiryPassNotifiesOnce()
    {
        feed(beacon("p1", "Ann", "macos"));
        feed(beacon("p2", "Bob", "macos"));
        m_test->notifications = 0;
        m_test->clock.advance(11s);
        expire();
        QVERIFY(service().peers().isEmpty());
        QCOMPARE(m_test->notifications, 1);
    }

    void peersSortByPlatformLabelThenName()
    {
        feed(beacon("1", "bob", "macos"));
        feed(beacon("2", "Zed", "macos"));
        feed(beacon("3", "alpha", "windows"));
        feed(beacon("4", "pixel", "android"));
        feed(beacon("5", "box", "linux"));
        const QList<NearbyPeer> before = service().peers();
        static_assert(std::is_const_v<decltype(service().peers())>);
        QCOMPARE(names(before), (QStringList{"pixel", "box", "Zed", "bob", "alpha"}));

        feed(beacon("6", "again", "android"));
        QCOMPARE(before.size(), 5); // a copy handed out does not follow later changes
    }

    void stopForgetsPeersAndAReturningPeerIsDiscoveredAgain()
    {
        feed(beacon("p1", "Ann", "macos"));
        await(service().stop());
        QVERIFY(service().peers().isEmpty());
        await(service().start());
        feed(beacon("p1", "Ann", "macos"));
        QCOMPARE(discoveredLines().size(), 2);
    }

    void datagramsOnTheSocketMakePeers()
    {
        for (const QByteArray &id : {"p1", "p2", "p3"})
            sendLoopbackDatagram(beacon(id, "Ann " + id, "macos"));
        sendLoopbackDatagram("not a beacon");
        QTRY_COMPARE(service().peers().size(), 3);
        QCOMPARE(service().peers().first().addressLabel(), QStringLiteral("127.0.0.1:8080"));
        QVERIFY(discoveredLines().contains(
            QStringLiteral("Tovaro: discovered Ann p1 (Mac) at 127.0.0.1:8080")));
    }
};

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
