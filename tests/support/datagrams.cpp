/*
 * Test helper that sends one UDP datagram over loopback.
 */
#include "support/datagrams.h"

#include <QTest>
#include <QUdpSocket>

void sendLoopbackDatagram(const QByteArray &payload, quint16 port)
{
    QUdpSocket socket;
    // Port 0 picks any free local port; a failed check returns early and fails the test.
    QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
    QCOMPARE(socket.writeDatagram(payload, QHostAddress::LocalHost, port), payload.size());
}
