// Renders the home screen in fixed states, wide and narrow, to PNG files in the build folder
// (tests/screenshots/), so a reviewer can see the layouts. It checks only that each renders.
#include "support/home_screen_fixture.h"

#include <QDir>
#include <QTest>

#include <functional>

namespace {

using Setup = std::function<void(HomeScreenFixture &)>;

// Every setup calls this first, so all screenshots share the same name, inbox and port. The
// "paused" setup then overrides the port with 0.
void ready(HomeScreenFixture &f)
{
    f.source->setDisplayName(QStringLiteral("ada-studio"));
    f.source->setInboxPath(QStringLiteral("/home/ada/Downloads/Tovaro"));
    f.source->setTransferPort(52011);
}

// One peer for each of three platforms, with names of very different lengths.
void threePeers(HomeScreenFixture &f)
{
    f.source->setPeers({testPeer("p1", "Ada's MacBook Pro", PeerPlatform::macos),
                        testPeer("p2", "Gaming rig in the living room", PeerPlatform::windows),
                        testPeer("p3", "Pixel 8", PeerPlatform::android)});
}

// Covers every status in both directions and includes one very long file name; the ids run from r6
// down to r1 in list order.
void sixRecords(HomeScreenFixture &f)
{
    using S = TransferStatus;
    using D = TransferDirection;
    f.source->setActivity(
        {testRecord("r6", "holiday-video-2026-final-cut-with-extra-long-name.mp4", S::sending),
         testRecord("r5", "invoice-march.pdf", S::failed),
         testRecord("r4", "photo-0012.heic", S::received, D::incoming),
         testRecord("r3", "notes.txt", S::sent),
         testRecord("r2", "slides.key", S::received, D::incoming),
         testRecord("r1", "oldest.zip", S::sent)});
}

// Transfers under way, one with a known total and one without, above finished ones that
// show their size.
void underWay(HomeScreenFixture &f)
{
    using S = TransferStatus;
    using D = TransferDirection;
    // A fixed timestamp keeps each render the same whatever the real clock says.
    const auto record = [](const QString &id, const QString &fileName, S status, D direction,
                           std::optional<qint64> bytes) {
        return TransferRecord(id, fileName, QStringLiteral("studio"), direction, status,
                              QDateTime::fromSecsSinceEpoch(1'700'000'000), bytes);
    };
    // Both transfers in progress show the same progress, but r3 has no total (std::nullopt), so
    // only r4 has a known fraction.
    f.source->setActivity({record("r4", "holiday-video-2026-final-cut-with-extra-long-name.mp4",
                                  S::sending, D::outgoing, 50'000'000)
                               .withProgress(12'300'000, 48'000'000),
                           record("r3", "scans-2026.tar", S::receiving, D::incoming, std::nullopt)
                               .withProgress(12'300'000, 48'000'000),
                           record("r2", "notes.txt", S::sent, D::outgoing, 4'200),
                           record("r1", "photo-0012.heic", S::received, D::incoming, 2'600'000)});
}

// A folder under way and failures that say why, one of them a folder's.
void foldersAndReasons(HomeScreenFixture &f)
{
    using S = TransferStatus;
    using D = TransferDirection;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // The counts given to the failed folder, 340, 338 and 2, agree with its message of 2 failures
    // out of 340.
    f.source->setActivity(
        {TransferRecord("r4", "holiday-photos", "studio", D::outgoing, S::sending, at, 850'000'000)
             .withFiles(340, 12, 0)
             .withProgress(31'000'000, 42'000'000),
         TransferRecord(
             "r3", "invoice-march.pdf", "studio", D::outgoing, S::failed, at, 180'000,
             QStringLiteral("Connection refused, uri = http://198.18.0.2:52011/transfer")),
         TransferRecord("r2", "scans-2026", "studio", D::outgoing, S::failed, at, 42'000'000,
                        QStringLiteral("2 of 340 files failed: The receiver stopped responding"))
             .withFiles(340, 338, 2),
         TransferRecord("r1", "notes.txt", "studio", D::outgoing, S::sent, at, 4'200)});
}

} // namespace

// Needed so that std::function can be the type of a QTest data column.
Q_DECLARE_METATYPE(Setup)

class TestHomeScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void render_data();
    void render();
};

// Each row's tag becomes part of the PNG name, so the tags are kept to characters that are safe in
// file names.
void TestHomeScreenshots::render_data()
{
    QTest::addColumn<Setup>("setup");

    QTest::newRow("no-peers") << Setup([](HomeScreenFixture &f) { ready(f); });
    QTest::newRow("three-peers") << Setup([](HomeScreenFixture &f) {
        ready(f);
        threePeers(f);
        f.state.selectPeer("p2");
    });
    QTest::newRow("drag") << Setup([](HomeScreenFixture &f) {
        ready(f);
        threePeers(f);
        f.state.dragEntered();
    });
    QTest::newRow("six-records") << Setup([](HomeScreenFixture &f) {
        ready(f);
        threePeers(f);
        sixRecords(f);
    });
    QTest::newRow("under-way") << Setup([](HomeScreenFixture &f) {
        ready(f);
        threePeers(f);
        underWay(f);
    });
    QTest::newRow("folders-and-reasons") << Setup([](HomeScreenFixture &f) {
        ready(f);
        threePeers(f);
        foldersAndReasons(f);
    });
    // Port 0 together with running set to false and the text "Paused" gives the stopped state; no
    // peers are set.
    QTest::newRow("paused") << Setup([](HomeScreenFixture &f) {
        ready(f);
        f.source->setTransferPort(0);
        f.source->setRunning(false, QStringLiteral("Paused"));
        sixRecords(f);
    });
}

// Each size gets a fresh fixture, so state left over from the wide render cannot leak into the
// narrow one.
void TestHomeScreenshots::render()
{
    QFETCH(Setup, setup);

    // mkpath(".") creates the folder next to the test binary and also succeeds when the folder
    // already exists.
    const QDir folder(QCoreApplication::applicationDirPath() + "/screenshots");
    QVERIFY(folder.mkpath("."));
    for (const QSize size : {QSize(1040, 680), QSize(820, 560)}) {
        HomeScreenFixture f(size);
        setup(f);
        nextTurn();
        const QImage image = f.grab();
        // Dividing by the device pixel ratio keeps the check valid on dense screens: at a ratio of
        // 2, a 2080x1360 image compares equal to 1040x680.
        QCOMPARE(image.size() / image.devicePixelRatio(), size);
        // This gives names such as home-drag-820x560.png.
        const QString name = QStringLiteral("home-%1-%2x%3.png")
                                 .arg(QTest::currentDataTag())
                                 .arg(size.width())
                                 .arg(size.height());
        QVERIFY(image.save(folder.filePath(name)));
    }
}

// Unlike the other tests, which use the GUI-less main, this one needs a full GUI application,
// because it renders and grabs a window image.
QTEST_MAIN(TestHomeScreenshots)
#include "tst_home_screenshots.moc"
