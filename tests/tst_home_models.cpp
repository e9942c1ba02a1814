// The peer list model applies each new list as row operations by id: rows of peers that stay
// are moved or changed, never removed and inserted again, so their tiles survive; a transfer
// row changes when its progress shows differently, and only then.
#include "support/fake_home_source.h"
#include "ui/activity_list_model.h"
#include "ui/peer_list_model.h"
#include "models/transfer_text.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// "a" is a peer named a; "a=x" is the peer a named x.
QList<NearbyPeer> peers(const QStringList &entries)
{
    // Splits each entry on '='. Without a name part, value(1, parts[0]) falls back to the id, so
    // "b=x" gives id b named x and "a" gives id a named a.
    QList<NearbyPeer> result;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split('=');
        result.append(testPeer(parts[0], parts.value(1, parts[0])));
    }
    return result;
}

} // namespace

class TestHomeModels : public QObject
{
    Q_OBJECT

private slots:
    void rowOperations_data();
    void rowOperations();
    void rowsFollowTheirPeerThroughAnyChange();
    void activityRowChangesOnlyWhenItsProgressShows_data();
    void activityRowChangesOnlyWhenItsProgressShows();
};

// Each row lists the expected signal counts. For example, in "two gone, two new, two moved" the
// list a..f loses c and d (leaving a,b,e,f), f moves to the front and b moves before a (giving
// f,b,a,e), then x and y are inserted: 2 removals, 2 insertions and 2 moves. In "reversed", three
// moves suffice because a ends up last without moving.
void TestHomeModels::rowOperations_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("changed");

    QTest::newRow("same list again")
        << QStringList{"a", "b"} << QStringList{"a", "b"} << 0 << 0 << 0 << 0;
    QTest::newRow("first beacons")
        << QStringList{} << QStringList{"a", "b", "c"} << 3 << 0 << 0 << 0;
    QTest::newRow("all expired") << QStringList{"a", "b"} << QStringList{} << 0 << 2 << 0 << 0;
    QTest::newRow("renamed in place")
        << QStringList{"a", "b"} << QStringList{"a", "b=x"} << 0 << 0 << 0 << 1;
    QTest::newRow("rename moves it in the sorted list")
        << QStringList{"a", "b", "c"} << QStringList{"c=0", "a", "b"} << 0 << 0 << 1 << 1;
    QTest::newRow("reversed") << QStringList{"a", "b", "c", "d"} << QStringList{"d", "c", "b", "a"}
                              << 0 << 0 << 3 << 0;
    QTest::newRow("one gone, one new, one moved")
        << QStringList{"a", "b", "c", "d"} << QStringList{"d", "e", "a", "c"} << 1 << 1 << 1 << 0;
    // Moving a to the end is one move, while moving b, c, d and e up would be four. The expected
    // count of 1 requires the cheapest set of moves.
    QTest::newRow("first renamed to sort last: only it moves")
        << QStringList{"a", "b", "c", "d", "e"} << QStringList{"b", "c", "d", "e", "a=z"} << 0 << 0
        << 1 << 1;
    QTest::newRow("two gone, two new, two moved")
        << QStringList{"a", "b", "c", "d", "e", "f"} << QStringList{"f", "x", "b", "a", "e", "y"}
        << 2 << 2 << 2 << 0;
}

// The tester checks every signal for consistency with the model, and the spies count only what the
// second setPeers call emits.
void TestHomeModels::rowOperations()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, moved);
    QFETCH(int, changed);

    PeerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPeers(peers(before));

    // The spies are attached after the first setPeers call, so the initial fill does not count.
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setPeers(peers(after));

    QCOMPARE(model.peers(), peers(after));
    for (int row = 0; row < model.rowCount(); ++row) {
        QCOMPARE(model.data(model.index(row), PeerListModel::PeerIdRole).toString(),
                 model.peers()[row].id());
    }
    QCOMPARE(inserts.count(), inserted);
    QCOMPARE(removes.count(), removed);
    QCOMPARE(moves.count(), moved);
    QCOMPARE(changes.count(), changed);
    // No reset is allowed at all, because a reset would rebuild every row and replace every tile.
    QCOMPARE(resets.count(), 0);
}

void TestHomeModels::rowsFollowTheirPeerThroughAnyChange()
{
    // Random lists over a small set of ids, so that every mix of removals, insertions, moves
    // and renames comes up; a fixed seed keeps a failure repeatable.
    QRandomGenerator random(20240611);
    // For each id, bounded(3) != 0 keeps it two times in three. Of the kept ids, one in four gets
    // a name from "0" to "8". The list is then shuffled with the same generator, so a single seed
    // fixes every round.
    const QStringList ids{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    auto randomList = [&] {
        QStringList entries;
        for (const QString &id : ids) {
            if (random.bounded(3) != 0)
                entries.append(
                    random.bounded(4) == 0 ? id + "=" + QString::number(random.bounded(9)) : id);
        }
        std::shuffle(entries.begin(), entries.end(), random);
        return entries;
    };

    PeerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Each round starts from the list the previous round left behind, so 300 chained transitions
    // are tested rather than independent ones.
    for (int round = 0; round < 300; ++round) {
        const QList<NearbyPeer> before = model.peers();
        const QList<NearbyPeer> after = peers(randomList());
        // Persistent indexes follow rows through moves but not through a removal followed by an
        // insertion, so they can tell whether a row was kept or recreated.
        QHash<QString, QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row)
            kept.insert(before[row].id(), QPersistentModelIndex(model.index(row)));
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);

        model.setPeers(after);

        QCOMPARE(model.peers(), after);
        int stayed = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString id = model.data(model.index(row), PeerListModel::PeerIdRole).toString();
            QCOMPARE(id, after[row].id());
            QCOMPARE(model.data(model.index(row), PeerListModel::NameRole).toString(),
                     after[row].name());
            // A row that stays is the same row, moved: its tile goes with it.
            if (kept.contains(id)) {
                QCOMPARE(kept[id].row(), row);
                ++stayed;
            }
        }
        // The counts are exact, so each added or removed peer must arrive in its own signal. For
        // example, going from five peers to four with three staying needs one insert signal and
        // two remove signals.
        QCOMPARE(inserts.count(), after.size() - stayed);
        QCOMPARE(removes.count(), before.size() - stayed);
    }
}

// Every row is compared against 12,300,000 of 50,000,000 bytes at 48,000,000 B/s. The progress
// role rounds 12,300,400 to 0.246, the same as before, so the change stays hidden; 12,400,000
// becomes 0.248. For speed, the test expects 48.1 M to display like 48 M and 47 M to display
// differently.
void TestHomeModels::activityRowChangesOnlyWhenItsProgressShows_data()
{
    QTest::addColumn<qint64>("transferred");
    QTest::addColumn<double>("bytesPerSecond");
    QTest::addColumn<bool>("changed");
    QTest::newRow("same progress") << qint64(12'300'000) << 48'000'000.0 << false;
    QTest::newRow("below the shown digits") << qint64(12'300'400) << 48'100'000.0 << false;
    QTest::newRow("bytes moved on") << qint64(12'400'000) << 48'000'000.0 << true;
    QTest::newRow("speed moved on") << qint64(12'300'000) << 47'000'000.0 << true;
}

void TestHomeModels::activityRowChangesOnlyWhenItsProgressShows()
{
    QFETCH(qint64, transferred);
    QFETCH(double, bytesPerSecond);
    QFETCH(bool, changed);

    // Every record has a total of 50,000,000 bytes, which is what the progress expectation below
    // divides by.
    const auto sending = [](qint64 transferred, double bytesPerSecond) {
        return TransferRecord("r2", "big.iso", "studio", TransferDirection::outgoing,
                              TransferStatus::sending, QDateTime::fromSecsSinceEpoch(1'700'000'000),
                              50'000'000)
            .withProgress(transferred, bytesPerSecond);
    };
    const TransferRecord done = testRecord("r1", "notes.txt");
    ActivityListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The finished record sits on row 1 and stays the same, so any dataChanged signal must come
    // from row 0.
    model.setActivity({sending(12'300'000, 48'000'000), done});
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    model.setActivity({sending(transferred, bytesPerSecond), done});

    QCOMPARE(changes.count(), changed ? 1 : 0);
    // changes[0][0] is the top-left index of the first dataChanged signal.
    if (changed)
        QCOMPARE(changes[0][0].value<QModelIndex>().row(), 0);
    const QModelIndex row = model.index(0);
    // The expected value is transferred / 50,000,000 rounded to three decimals. For example,
    // 12,400,000 / 50,000 = 248, and 248 / 1000 gives 0.248.
    QCOMPARE(model.data(row, ActivityListModel::ProgressRole).toDouble(),
             std::round(double(transferred) / 50'000) / 1000);
    // The status text must match TransferText::status for the same record, so the model adds no
    // formatting of its own.
    QCOMPARE(model.data(row, ActivityListModel::StatusTextRole).toString(),
             TransferText::status(sending(transferred, bytesPerSecond)));
}

QTEST_GUILESS_MAIN(TestHomeModels)
#include "tst_home_models.moc"
