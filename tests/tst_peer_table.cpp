// The peers heard lately: one record per id, the order they are shown in, and the 10-second
// silence after which a peer is gone.
#include "services/peer_table.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// A fixed instant that every test measures from, so the expiry and replacement times are exact and
// never depend on the wall clock.
const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000);

// Builds a record with a fixed address, so only the id, name, platform, last-seen time and port
// vary between tests; by default it is seen at start and listens on port 8080.
NearbyPeer peer(const QString &id, const QString &name, PeerPlatform platform,
                const QDateTime &seen = start, qint64 port = 8080)
{
    return NearbyPeer(id, name, platform, QHostAddress(QStringLiteral("10.0.0.9")), port, seen);
}

// Reduces a list to its names in order, so a whole ordering can be checked with one QCOMPARE.
QStringList names(const QList<NearbyPeer> &peers)
{
    QStringList result;
    for (const NearbyPeer &p : peers)
        result.append(p.name());
    return result;
}

} // namespace

class TestPeerTable : public QObject
{
    Q_OBJECT

private slots:
    void sortsByPlatformLabelThenNameByCharacterCode()
    {
        PeerTable table;
        table.upsert(peer("1", "bob", PeerPlatform::macos));
        table.upsert(peer("2", "Zed", PeerPlatform::macos));
        table.upsert(peer("3", "alpha", PeerPlatform::windows));
        table.upsert(peer("4", "pixel", PeerPlatform::android));
        table.upsert(peer("5", "box", PeerPlatform::unknown));
        table.upsert(peer("6", "Émile", PeerPlatform::macos));
        const QList<NearbyPeer> before = table.sorted();
        // Within macOS the names go by character code: "Zed" comes before "bob" because upper-case
        // codes are lower than lower-case ones, and "Émile" comes last because its first character
        // lies above the ASCII range.
        QCOMPARE(names(before), (QStringList{"pixel", "box", "Zed", "bob", "Émile", "alpha"}));

        table.upsert(peer("7", "again", PeerPlatform::android));
        QCOMPARE(before.size(), 6); // a copy handed out does not follow later changes
    }

    void laterRecordReplacesInPlace()
    {
        PeerTable table;
        // upsert answers true for an id it has not held before; "b" has the same name as "a" but
        // is a separate id, so both records are kept.
        QVERIFY(table.upsert(peer("a", "Twin", PeerPlatform::macos)));
        QVERIFY(table.upsert(peer("b", "Twin", PeerPlatform::macos)));
        // The same id "a", one second later and on port 9000, answers false and replaces the
        // record rather than adding one.
        QVERIFY(!table.upsert(peer("a", "Twin", PeerPlatform::macos, start.addSecs(1), 9000)));

        const QList<NearbyPeer> peers = table.sorted();
        QCOMPARE(peers.size(), 2);
        // Alike in label and name, so the first heard stays first after its update.
        QCOMPARE(peers.at(0).id(), QStringLiteral("a"));
        QCOMPARE(peers.at(0).transferPort(), 9000);
        QCOMPARE(peers.at(0).lastSeen(), start.addSecs(1));
        QCOMPARE(peers.at(1).id(), QStringLiteral("b"));
    }

    void expiresAfterTenSecondsOfSilence()
    {
        PeerTable table;
        table.upsert(peer("p1", "Ann", PeerPlatform::macos, start));
        table.upsert(peer("p2", "Bob", PeerPlatform::macos, start.addSecs(5)));

        // Expiry is strict: a peer silent for exactly 10 s stays, and expire returns how many
        // records it removed.
        QCOMPARE(table.expire(start.addSecs(10)), 0); // p1 silent for exactly 10 s
        QCOMPARE(names(table.sorted()), (QStringList{"Ann", "Bob"}));

        QCOMPARE(table.expire(start.addSecs(10).addMSecs(1)), 1);
        QCOMPARE(names(table.sorted()), QStringList{"Bob"});
        QVERIFY(!table.contains(QStringLiteral("p1")));

        // At 16 s, p2 (last seen at 5 s) has been silent for 11 s, so the last record goes.
        QCOMPARE(table.expire(start.addSecs(16)), 1);
        QVERIFY(table.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPeerTable)
#include "tst_peer_table.moc"
