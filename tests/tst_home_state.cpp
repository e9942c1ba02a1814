// The home screen's state without its views: which peer is the target, the drag highlight,
// and the drop and "Choose files" flows against fake facilities.
#include "support/fake_drop_target.h"
#include "support/fake_file_open_dialog.h"
#include "support/fake_home_source.h"
#include "support/fake_security_scoped_access.h"
#include "ui/home_state.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

namespace {

// Sends are logged among the access requests, so the test sees their order.
struct Fixture
{
    // The default send hook is set here so that every test logs sends; dropAccesses swaps it for
    // one that logs and then throws.
    Fixture()
    {
        // Joining with ',' turns an empty path list into exactly "send ", which is the entry the
        // "every path empty" row expects.
        source->onSend = [this](const QStringList &paths) {
            log.append("send " + paths.join(','));
        };
    }

    // The same pointer is handed to the state below, while the test keeps it to push peers and
    // read back the sends.
    std::shared_ptr<FakeHomeSource> source = std::make_shared<FakeHomeSource>();
    FakeSecurityScopedAccess access;
    // Because log is declared after access, access already exists when the reference binds to its
    // list of requests.
    QStringList &log = access.requests;
    FakeFileOpenDialog dialog;
    FakeDropTarget dropTarget;
    // The state is declared last, so the source and every fake it is given are built before it and
    // destroyed after it.
    HomeState state{source, {&dropTarget, &access, &dialog}};
};

// The error a flow ended with, or an empty text. (Awaiting a throwing task directly would
// leave QCoro::waitFor waiting.)
QCoro::Task<QString> failureOf(QCoro::Task<> task)
{
    // The await sits inside the try, so an exception thrown by the flow ends up here as a value
    // instead of escaping the coroutine.
    try {
        co_await task;
    } catch (const std::exception &error) {
        // The message text becomes the error string; dropAccesses logs it as "error <text>".
        co_return QString::fromUtf8(error.what());
    }
    // An empty text stands for a flow that ended without throwing.
    co_return QString();
}

// Peers keep the order of the ids; with no tap, the first one becomes the target.
QList<NearbyPeer> peersNamed(const QStringList &ids)
{
    QList<NearbyPeer> peers;
    for (const QString &id : ids)
        peers.append(testPeer(id));
    return peers;
}

} // namespace

// These types must be registered as metatypes before QTest::addColumn and QFETCH can carry them in
// data rows.
Q_DECLARE_METATYPE(QList<DroppedItem>)
Q_DECLARE_METATYPE(QSet<QByteArray>)

class TestHomeState : public QObject
{
    Q_OBJECT

private slots:
    // Each slot ending in _data supplies rows to the slot of the same name without the suffix,
    // which QTest runs once per row.
    void selection_data();
    void selection();
    void chosenPeerExpiresAndReturns();
    void announcementsOfOneTurnAreOneRefresh();
    void peersHeardAgainChangeNothingOnScreen();
    void tappingTheSelectedTileChangesNothing();
    void dropWithoutPeerSendsNothing();
    void droppedFilesGoToTheFirstTileInDropOrder();
    void secondDropSendsWhileTheFirstIsSending();
    void dropAccesses_data();
    void dropAccesses();
    void chooseFiles_data();
    void chooseFiles();
    void chooseFilesKeepsTheTargetOfThePress();
};

// Columns are the peers in tile order, the id tapped before any peer is heard (empty means no
// tap), and the expected target id (empty means none).
void TestHomeState::selection_data()
{
    QTest::addColumn<QStringList>("peers");
    QTest::addColumn<QString>("tapped");
    QTest::addColumn<QString>("target");

    QTest::newRow("no peers") << QStringList() << QString() << QString();
    // A tap on "b" while no peer is present gives no target.
    QTest::newRow("no peers, tapped before") << QStringList() << "b" << QString();
    // Without a tap, the target falls back to the first tile, "a".
    QTest::newRow("no tap: first tile") << QStringList{"a", "b", "c"} << QString() << "a";
    QTest::newRow("tapped") << QStringList{"a", "b", "c"} << "c"
                            << "c";
}

void TestHomeState::selection()
{
    QFETCH(QStringList, peers);
    QFETCH(QString, tapped);
    QFETCH(QString, target);

    Fixture f;
    // The tap comes before the peers exist, so the choice has to be kept until the peer shows up.
    if (!tapped.isEmpty())
        f.state.selectPeer(tapped);
    f.source->setPeers(peersNamed(peers));
    // The peers set just before are only checked after this turn, once the state has taken them
    // in.
    nextTurn();

    const auto selected = f.state.selectedPeer(f.source->peers());
    // The resolved peer, the target id and hasTarget must all agree, including the empty case.
    QCOMPARE(selected ? selected->id() : QString(), target);
    QCOMPARE(f.state.targetPeerId(), target);
    QCOMPARE(f.state.hasTarget(), !target.isEmpty());
}

// A tapped peer that vanishes stays chosen: the target falls back to the first tile and returns to
// the tapped peer when it is heard again.
void TestHomeState::chosenPeerExpiresAndReturns()
{
    Fixture f;
    f.source->setPeers(peersNamed({"a", "b"}));
    f.state.selectPeer("b");
    // This is checked with no turn in between, so the tap must change the target at once.
    QCOMPARE(f.state.targetPeerId(), "b");

    f.source->setPeers(peersNamed({"a", "c"}));
    nextTurn();
    // With "b" gone, the target is "a", the first tile, while selectedPeerId still holds "b".
    QCOMPARE(f.state.targetPeerId(), "a");
    QCOMPARE(f.state.selectedPeerId(), "b");

    f.source->setPeers(peersNamed({"a", "b", "c"}));
    nextTurn();
    QCOMPARE(f.state.targetPeerId(), "b");
}

void TestHomeState::announcementsOfOneTurnAreOneRefresh()
{
    Fixture f;
    f.source->setPeers(peersNamed({"a", "b"}));
    // The initial list settles first, so the spies count only the burst that follows.
    nextTurn();
    PeerListModel *model = f.state.peerModel();
    QSignalSpy rowChanges(model, &QAbstractItemModel::dataChanged);
    QSignalSpy sourceChanges(&f.state, &HomeState::sourceChanged);
    QSignalSpy targetChanges(&f.state, &HomeState::targetPeerIdChanged);

    // A burst within one turn: "a" renamed over and over, discovery paused and resumed.
    for (int i = 1; i <= 50; ++i) {
        // Each pass renames "a" to a1…a50; odd passes pause and even passes resume, so pass 50
        // leaves discovery running.
        f.source->setPeers({testPeer("a", QStringLiteral("a%1").arg(i)), testPeer("b")});
        f.source->setRunning(i % 2 == 0, i % 2 == 0 ? "Ready" : "Paused");
    }
    // The last list puts "b" first, which moves "a50" to row 1 and makes "b" the first tile.
    f.source->setPeers({testPeer("b"), testPeer("a", "a50")});
    // No signals are allowed before the turn, so the whole burst is held back.
    QCOMPARE(rowChanges.count(), 0);
    QCOMPARE(sourceChanges.count(), 0);

    nextTurn();
    QCOMPARE(model->data(model->index(1), PeerListModel::NameRole).toString(), "a50");
    // Only the final state reaches the model, in a single dataChanged.
    QCOMPARE(rowChanges.count(), 1);
    // Exactly one target change is expected, because the first tile moved from "a" to "b" and
    // there was no tap.
    QCOMPARE(targetChanges.count(), 1);
    // Running at the end as at the start: nothing the screen shows besides the lists changed.
    QCOMPARE(sourceChanges.count(), 0);
    QVERIFY(f.state.running());
}

void TestHomeState::peersHeardAgainChangeNothingOnScreen()
{
    Fixture f;
    QList<NearbyPeer> heard;
    for (int i = 0; i < 1000; ++i)
        heard.append(testPeer(QStringLiteral("peer-%1").arg(i, 4, 10, QLatin1Char('0'))));
    f.source->setPeers(heard);
    nextTurn();
    QCOMPARE(f.state.peerModel()->rowCount(), 1000);

    PeerListModel *model = f.state.peerModel();
    QSignalSpy rowChanges(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy sourceChanges(&f.state, &HomeState::sourceChanged);
    QSignalSpy targetChanges(&f.state, &HomeState::targetPeerIdChanged);

    // Every peer beacons again: the same peers, each heard two seconds later.
    QList<NearbyPeer> again;
    // Each pass updates one more peer and announces that prefix plus the untouched rest, which
    // makes 1000 announcements within one turn.
    for (const NearbyPeer &peer : std::as_const(heard)) {
        again.append(NearbyPeer(peer.id(), peer.name(), peer.platform(), peer.address(),
                                peer.transferPort(), peer.lastSeen().addSecs(2)));
        // For example, after three passes the list is three peers with the new lastSeen followed
        // by heard[3..999].
        f.source->setPeers(again + heard.mid(again.size()));
    }
    nextTurn();

    // The model must hold the list as last announced.
    QCOMPARE(model->peers(), again);
    // Yet the model may emit no row, insert, remove or move signal, and the state no change
    // signal, when only lastSeen differs.
    QCOMPARE(rowChanges.count(), 0);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(removes.count(), 0);
    QCOMPARE(moves.count(), 0);
    QCOMPARE(sourceChanges.count(), 0);
    QCOMPARE(targetChanges.count(), 0);
}

void TestHomeState::tappingTheSelectedTileChangesNothing()
{
    Fixture f;
    f.source->setPeers(peersNamed({"a", "b"}));
    f.state.selectPeer("b");
    QSignalSpy targetChanges(&f.state, &HomeState::targetPeerIdChanged);
    QSignalSpy rowChanges(f.state.peerModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(f.state.peerModel(), &QAbstractItemModel::modelReset);

    // Tapping the tile that is already the target must not emit any target, row or reset signal.
    f.state.selectPeer("b");

    QCOMPARE(f.state.targetPeerId(), "b");
    QCOMPARE(targetChanges.count(), 0);
    QCOMPARE(rowChanges.count(), 0);
    QCOMPARE(resets.count(), 0);
}

void TestHomeState::dropWithoutPeerSendsNothing()
{
    Fixture f;
    // Entering and then leaving must switch the dragging flag on and off.
    f.dropTarget.enter();
    QVERIFY(f.state.dragging());
    f.dropTarget.leave();
    QVERIFY(!f.state.dragging());

    f.dropTarget.enter();
    f.dropTarget.drop({{"/tmp/a.txt", "bm-a"}});

    QVERIFY(!f.state.dragging());
    // With no peer to send to, the drop must not open the bookmark "bm-a" and must not send,
    // though dragging is still cleared.
    QVERIFY(f.log.isEmpty());
}

void TestHomeState::droppedFilesGoToTheFirstTileInDropOrder()
{
    Fixture f;
    f.source->setPeers(peersNamed({"a", "b"}));
    f.dropTarget.enter();
    // The paths are deliberately not in sorted order, to show that the drop order is kept.
    f.dropTarget.dropPaths({"/tmp/z.txt", "/tmp/a.txt", "/tmp/folder"});

    QVERIFY(!f.state.dragging());
    // The send happens asynchronously, so the check retries until it is recorded.
    QTRY_COMPARE(f.source->sends.size(), 1);
    // With no tap, the target is "a", the first tile.
    QCOMPARE(f.source->sends[0].peer.id(), "a");
    QCOMPARE(f.source->sends[0].paths, (QStringList{"/tmp/z.txt", "/tmp/a.txt", "/tmp/folder"}));
}

void TestHomeState::secondDropSendsWhileTheFirstIsSending()
{
    Fixture f;
    f.source->setPeers(peersNamed({"a", "b"}));
    // Sends are held unfinished, so the first drop is still in flight when the second one comes
    // in.
    f.source->holdSends = true;
    // This drop comes without enter, so a drop must work even when no drag-enter came first.
    f.dropTarget.dropPaths({"/f/1"});
    QTRY_COMPARE(f.source->sends.size(), 1);

    // Changing the target between drops must redirect only the second drop; the first one was
    // recorded with peer "a".
    f.state.selectPeer("b");
    f.dropTarget.dropPaths({"/f/2"});
    QTRY_COMPARE(f.source->sends.size(), 2);
    // Both sends are recorded and none has finished, which shows the second did not wait for the
    // first.
    QCOMPARE(f.source->finishedSends, 0);
    QCOMPARE(f.source->sends[1].peer.id(), "b");

    // Releasing the held sends lets both complete.
    f.source->releaseSends();
    QTRY_COMPARE(f.source->finishedSends, 2);
}

// Each row gives the dropped items as path and bookmark, the bookmarks marked refused or failing
// in the fake access, whether the send throws, and the expected log of access starts and stops,
// sends and the final error.
void TestHomeState::dropAccesses_data()
{
    QTest::addColumn<QList<DroppedItem>>("items");
    QTest::addColumn<QSet<QByteArray>>("refused");
    QTest::addColumn<QSet<QByteArray>>("failing");
    QTest::addColumn<bool>("sendFails");
    QTest::addColumn<QStringList>("log");

    const QList<DroppedItem> three{{"/f/1", "b1"}, {"/f/2", "b2"}, {"/f/3", "b3"}};
    // Access is opened in item order, one send carries every path, and access is released in
    // reverse.
    QTest::newRow("all granted: opened first, released last in reverse")
        << three << QSet<QByteArray>() << QSet<QByteArray>() << false
        << QStringList{"start b1", "start b2", "start b3", "send /f/1,/f/2,/f/3",
                       "stop b3",  "stop b2",  "stop b1"};
    // Refused b2 is still logged as started but never stopped, and its path is still sent.
    QTest::newRow("refused item still sent, not released")
        << three << QSet<QByteArray>{"b2"} << QSet<QByteArray>() << false
        << QStringList{"start b1", "start b2", "start b3", "send /f/1,/f/2,/f/3",
                       "stop b3",  "stop b1"};
    // A failure on b2 leaves b3 never started, releases b1, skips the send, and the flow throws.
    QTest::newRow("error on the second releases the first, sends nothing")
        << three << QSet<QByteArray>() << QSet<QByteArray>{"b2"} << false
        << QStringList{"start b1", "start b2", "stop b1", "error cannot open access to b2"};
    // Here b3 is refused and the send throws; b2 and b1 are still released before the error ends
    // the flow.
    QTest::newRow("failed send still releases")
        << three << QSet<QByteArray>{"b3"} << QSet<QByteArray>() << true
        << QStringList{"start b1", "start b2", "start b3",         "send /f/1,/f/2,/f/3",
                       "stop b2",  "stop b1",  "error send failed"};
    // A null bookmark and an empty one both skip the access request.
    QTest::newRow("no or empty bookmark: no access asked")
        << QList<DroppedItem>{{"/f/1", {}}, {"/f/2", QByteArray("")}} << QSet<QByteArray>()
        << QSet<QByteArray>() << false << QStringList{"send /f/1,/f/2"};
    // An empty path is left out of the send, but its bookmark b1 is still opened and released.
    QTest::newRow("empty paths left out")
        << QList<DroppedItem>{{"", "b1"}, {"/f/2", {}}, {"", {}}} << QSet<QByteArray>()
        << QSet<QByteArray>() << false << QStringList{"start b1", "send /f/2", "stop b1"};
    // When every path is empty, the send still happens, with an empty list.
    QTest::newRow("every path empty: empty send")
        << QList<DroppedItem>{{"", {}}, {"", {}}} << QSet<QByteArray>() << QSet<QByteArray>()
        << false << QStringList{"send "};
}

void TestHomeState::dropAccesses()
{
    QFETCH(QList<DroppedItem>, items);
    QFETCH(QSet<QByteArray>, refused);
    QFETCH(QSet<QByteArray>, failing);
    QFETCH(bool, sendFails);
    QFETCH(QStringList, log);

    Fixture f;
    f.access.refused = refused;
    f.access.failing = failing;
    if (sendFails) {
        // The replacement hook logs the send before throwing, so the log shows it was attempted.
        f.source->onSend = [&f](const QStringList &paths) {
            f.log.append("send " + paths.join(','));
            throw std::runtime_error("send failed");
        };
    }
    // waitFor runs the flow to the end, and failureOf turns an exception into its message.
    const QString failure =
        QCoro::waitFor(failureOf(f.state.sendDroppedFiles(testPeer("a"), items)));
    // The error goes in last, so the rows can show that the releases came before the flow ended.
    if (!failure.isEmpty())
        f.log.append("error " + failure);
    QCOMPARE(f.log, log);
}

// An absent answer means the dialog was cancelled; sent is the list of paths the single send must
// carry.
void TestHomeState::chooseFiles_data()
{
    QTest::addColumn<bool>("folder"); // a folder is chosen, else files
    QTest::addColumn<std::optional<QStringList>>("answer");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("cancelled") << false << std::optional<QStringList>() << QStringList();
    // The empty entry is dropped and the dialog order is kept, so /f/b goes before /f/a.
    QTest::newRow("several, in dialog order, pathless left out")
        << false << std::optional<QStringList>({"/f/b", "", "/f/a"}) << QStringList{"/f/b", "/f/a"};
    QTest::newRow("folder cancelled") << true << std::optional<QStringList>() << QStringList();
    // A folder answered with an empty path sends nothing.
    QTest::newRow("folder without a local path")
        << true << std::optional<QStringList>(QStringList{""}) << QStringList();
    QTest::newRow("folder") << true << std::optional<QStringList>(QStringList{"/f/album"})
                            << QStringList{"/f/album"};
}

void TestHomeState::chooseFiles()
{
    QFETCH(bool, folder);
    QFETCH(std::optional<QStringList>, answer);
    QFETCH(QStringList, sent);

    Fixture f;
    f.dialog.answer = answer;
    // The folder dialog answers with the first entry; value(0) gives an empty string if the list
    // is empty.
    if (answer)
        f.dialog.folderAnswer = answer->value(0);
    const auto choose = [&] { folder ? f.state.chooseFolder() : f.state.chooseFiles(); };
    // The first call comes before any peer is known, so neither kind of dialog may open.
    choose();
    QCOMPARE(f.dialog.opened + f.dialog.foldersOpened, 0); // no peer, no dialog

    f.source->setPeers(peersNamed({"a"}));
    choose();
    // Exactly one dialog opens, and only of the kind that was asked for.
    QCOMPARE(f.dialog.opened, folder ? 0 : 1);
    QCOMPARE(f.dialog.foldersOpened, folder ? 1 : 0);

    // Every row, cancelled ones included, expects exactly one send record; cancelled ones have no
    // paths.
    QTRY_COMPARE(f.source->sends.size(), 1);
    QCOMPARE(f.source->sends[0].paths, sent);
    // The peer is only checked when paths were actually sent.
    QVERIFY(sent.isEmpty() || f.source->sends[0].peer.id() == "a");
}

// The target is taken when the button is pressed: a tap on "b" and the loss of "a" while the
// dialog is open must not redirect the send.
void TestHomeState::chooseFilesKeepsTheTargetOfThePress()
{
    Fixture f;
    // With stayOpen the dialog stays pending until close() answers it.
    f.dialog.stayOpen = true;
    f.dialog.answer = QStringList{"/f/1"};
    f.source->setPeers(peersNamed({"a", "b"}));
    f.state.chooseFiles();

    f.state.selectPeer("b");
    f.source->setPeers(peersNamed({"b"}));
    f.dialog.close();

    QTRY_COMPARE(f.source->sends.size(), 1);
    QCOMPARE(f.source->sends[0].peer.id(), "a");
}

// No GUI application is created, because no views are loaded here.
QTEST_GUILESS_MAIN(TestHomeState)
#include "tst_home_state.moc"
