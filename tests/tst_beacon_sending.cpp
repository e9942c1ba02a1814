// Beacons as they leave the socket: in a namespace with one private network (a veth pair)
// whose broadcast comes back to this host, while the multicast group and the limited broadcast
// address have no route, so those sends fail and the network broadcast must still go out.
#include "services/beacon.h"
#include "support/datagrams.h"
#include "support/log_capture.h"
#include "support/test_service.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QElapsedTimer>
#include <QTest>
#include <QUdpSocket>

namespace {

bool run(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
}

} // namespace

class TestBeaconSending : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Only inside the test's own network namespace, which ends with the test.
        QVERIFY(run({"link", "add", "tv0", "type", "veth", "peer", "name", "tv1"}));
        QVERIFY(run({"address", "add", "198.18.0.1/24", "brd", "+", "dev", "tv0"}));
        QVERIFY(run({"link", "set", "tv0", "up"}));
        QVERIFY(run({"link", "set", "tv1", "up"}));
    }

    void beaconsReachTheNetworkAndOwnOnesMakeNoPeer()
    {
        QUdpSocket listener; // shares the discovery port, as a second instance would
        QVERIFY(listener.bind(QHostAddress::AnyIPv4, Beacon::port, QUdpSocket::ShareAddress));
        QList<QNetworkDatagram> heard;
        connect(&listener, &QUdpSocket::readyRead, this, [&] {
            while (listener.hasPendingDatagrams())
                heard.append(listener.receiveDatagram());
        });

        LogCapture log;
        TestService test;
        await(test.service.start());
        QVERIFY(test.service.running());
        QCOMPARE(log.linesStartingWith(QStringLiteral("Tovaro: discovery UDP bound")),
                 QStringList{"Tovaro: discovery UDP bound on 47872; "
                             "targets=239.72.78.70, 255.255.255.255, 198.18.0.255"});
        QVERIFY(log.lines().contains(QStringLiteral("Tovaro: joined multicast on tv0")));

        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard.first().data(),
                 Beacon::encode(test.service.deviceId(), test.service.displayName(),
                                test.service.transferPort()));
        QCOMPARE(heard.first().destinationAddress(), QHostAddress(QStringLiteral("198.18.0.255")));

        // The next beacon follows on the 2-second timer.
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 5000);
        QVERIFY(test.service.peers().isEmpty());
        QCOMPARE(test.notifications, 2);
    }

    // A newcomer's first beacon is answered at once, so it lists us within a round trip; a
    // peer already listed gets no answer beyond the usual round.
    void newcomerIsAnsweredAtOnce()
    {
        QUdpSocket listener;
        QVERIFY(listener.bind(QHostAddress::AnyIPv4, Beacon::port, QUdpSocket::ShareAddress));
        int heard = 0;
        connect(&listener, &QUdpSocket::readyRead, this, [&] {
            while (listener.hasPendingDatagrams())
                heard += listener.receiveDatagram().data().contains("test-host") ? 1 : 0;
        });
        TestService test;
        await(test.service.start());
        QTRY_COMPARE(heard, 1);
        QElapsedTimer sinceRound;
        sinceRound.start();

        sendLoopbackDatagram(R"({"protocol":"tovaro-v1","id":"new","transferPort":9})");
        QTRY_COMPARE_WITH_TIMEOUT(heard, 2, 1000);
        sendLoopbackDatagram(R"({"protocol":"tovaro-v1","id":"new","transferPort":9})");
        QTest::qWait(300);
        if (sinceRound.elapsed() > 1900)
            QSKIP("too slow a machine to tell an answer from the next round");
        QCOMPARE(heard, 2);
    }
};

QTEST_GUILESS_MAIN(TestBeaconSending)
#include "tst_beacon_sending.moc"
