// Notices of received files, against a private session bus of the test's own with a fake
// notification service and file manager on it.
#include "ui/arrival_notices.h"

#include "support/log_capture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Fixed inbox folder handed to ArrivalNotices. The action rows build every expected path and URI
// from this exact text, so changing it changes all of those expectations together.
const QString inbox = QStringLiteral("/home/ada/Downloads/Tovaro");

// Builds an incoming record that is already in the received state, with a fixed time and size.
// Rows then differ only in id, file name and peer. The default peer is the name that the expected
// summaries mention.
TransferRecord received(const QString &id, const QString &fileName,
                        const QString &peer = QStringLiteral("ada-studio"))
{
    return TransferRecord(id, fileName, peer, TransferDirection::incoming, TransferStatus::received,
                          QDateTime::fromSecsSinceEpoch(1'700'000'000), 1000);
}

// One recorded call of the startDetached dependency. The defaulted equality lets QCOMPARE check a
// whole list of calls, program and arguments, at once.
struct Started
{
    QString program;
    QStringList arguments;
    bool operator==(const Started &) const = default;
};

} // namespace

// Stands in for the desktop notification service on the private bus. The class info gives the
// exported interface the standard name, so the calls ArrivalNotices makes land on these slots.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Keeps only the Notify arguments that the tests check; the application name, icon, hints and
    // timeout are dropped.
    struct Shown
    {
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Shown> shown;

public slots:
    // The unnamed parameters keep the standard Notify signature. Returning the list size after
    // appending makes the ids 1, 2, 3 in the order shown. showNotice relies on this to know the id
    // of the latest notice, and it never hands out 0.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        shown.append({summary, body, actions});
        return uint(shown.size());
    }

signals:
    // Exported with ExportAllSignals, so emitting it from the test sends it over the bus as a real
    // service would when an action is picked.
    void ActionInvoked(uint id, const QString &actionKey);
};

// Records the URI list of each ShowItems call. It has no signals, so it is exported with its slots
// only.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shownItems;

public slots:
    void ShowItems(const QStringList &uris, const QString &) { shownItems.append(uris); }
};

class TestArrivalNotices : public QObject
{
    Q_OBJECT

private:
    // Private bus daemon for the whole test case; its address is read from its first line of
    // output.
    QProcess m_daemon;
    QString m_address;
    // Two named connections to the same daemon: the fakes own the well-known names on one, and
    // ArrivalNotices talks through the other, so calls really cross the bus. Holding them in
    // pointers lets cleanupTestCase drop the objects before disconnecting by name.
    std::unique_ptr<QDBusConnection> m_fakesBus;
    std::unique_ptr<QDBusConnection> m_noticesBus;
    std::unique_ptr<FakeNotifications> m_notifications;
    std::unique_ptr<FakeFileManager> m_fileManager;
    std::unique_ptr<ArrivalNotices> m_notices;
    // Collects the programs ArrivalNotices asks to start instead of launching them.
    QList<Started> m_started;
    // Read through a lambda whenever ArrivalNotices asks, so a test can flip it between records.
    bool m_windowInFront = false;

    // The lambdas capture this, so the returned Dependencies must not outlive the test object.
    // Every wait in the tests is sized against this quietGap of 1000 ms: 1300 and 1200 ms waits
    // pass it, and 100 ms steps stay inside it.
    ArrivalNotices::Dependencies dependencies(QDBusConnection bus)
    {
        ArrivalNotices::Dependencies d{bus};
        d.windowInFront = [this] { return m_windowInFront; };
        d.inboxPath = [] { return inbox; };
        d.startDetached = [this](const QString &program, const QStringList &arguments) {
            m_started.append({program, arguments});
        };
        d.quietGap = 1000ms;
        return d;
    }

    // Shows a notice for the files and returns its id.
    uint showNotice(const QList<TransferRecord> &records)
    {
        for (const TransferRecord &record : records)
            m_notices->recordTransfer(record);
        // Taken after recording; the notice is held back for the quiet gap, so none has been added
        // yet at this point.
        const qsizetype before = m_notifications->shown.size();
        // Five seconds covers the 1 s quiet gap plus the bus round trip. Returning 0 on timeout
        // works as a failure mark because Notify ids start at 1.
        if (!QTest::qWaitFor([&] { return m_notifications->shown.size() > before; }, 5000))
            return 0;
        // Let the service's answer reach the notices before an action refers to it.
        QTest::qWait(100);
        // The same as the id the fake returned for this notice, since Notify answers with the list
        // size.
        return uint(m_notifications->shown.size());
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void noBusBreaksNothing();
    void noNotificationServiceIsLoggedOnce();
    void burstIsOneNotice_data();
    void burstIsOneNotice();
    void fileAfterTheQuietGapIsANewNotice();
    void windowInFrontShowsNothing();
    void actions_data();
    void actions();
    void showInFolderFallsBackToTheInbox();
};

void TestArrivalNotices::initTestCase()
{
    // --nofork keeps the daemon a child of this process so terminate reaches it, and
    // --print-address writes its address on standard output.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--print-address"),
                    QStringLiteral("--nofork")});
    QVERIFY2(m_daemon.waitForStarted(5000), "dbus-daemon did not start");
    // The address line arrives some time after the process starts, so the test polls for it.
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 5000);
    // trimmed drops the line's newline, which would otherwise spoil the address.
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // Both sides reach the daemon by its address: the process's session bus stays unused
    // until noBusBreaksNothing has looked for it, as libdbus reads its address only once.
    m_noticesBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_address, QStringLiteral("notices")));
    QVERIFY(m_noticesBus->isConnected());
    m_fakesBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_address, QStringLiteral("fakes")));
    QVERIFY(m_fakesBus->isConnected());
}

void TestArrivalNotices::cleanupTestCase()
{
    // The connection objects go before disconnectFromBus releases the named connections, and the
    // daemon is stopped last.
    m_fakesBus.reset();
    m_noticesBus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fakes"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notices"));
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

// Each test gets fresh fakes, so shown and shownItems start empty and no connection survives from
// a previous test. ArrivalNotices is built only after both services hold their names.
void TestArrivalNotices::init()
{
    m_started.clear();
    m_windowInFront = false;
    m_notifications = std::make_unique<FakeNotifications>();
    m_fileManager = std::make_unique<FakeFileManager>();
    QVERIFY(m_fakesBus->registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), m_notifications.get(),
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(m_fakesBus->registerService(QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(m_fakesBus->registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                       m_fileManager.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(m_fakesBus->registerService(QStringLiteral("org.freedesktop.FileManager1")));
    m_notices = std::make_unique<ArrivalNotices>(dependencies(*m_noticesBus));
}

void TestArrivalNotices::cleanup()
{
    // The notices go first, so no pending timer fires while the fakes are being taken off the bus.
    // Failures of unregisterService are not checked because some tests have already removed a name
    // themselves. Removing the names lets the next init register them again.
    m_notices.reset();
    m_fakesBus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_fakesBus->unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    m_fakesBus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    m_fakesBus->unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

// ArrivalNotices is given a connection that never connected. It must keep accepting records, log
// its one line and show nothing.
void TestArrivalNotices::noBusBreaksNothing()
{
    // Neither an address nor the usual socket in the runtime folder.
    const auto saved = [](const char *name) {
        // Keeps "unset" apart from "set to empty", so restore can unset the variable again rather
        // than leave it empty.
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    };
    const auto restore = [](const char *name, const std::optional<QByteArray> &value) {
        value ? qputenv(name, *value) : qunsetenv(name);
    };
    const std::optional<QByteArray> address = saved("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<QByteArray> runtime = saved("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QByteArray("/nonexistent"));
    // A fresh name, so the connection is not shared with any session connection opened earlier.
    const QDBusConnection none =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("unset"));
    restore("DBUS_SESSION_BUS_ADDRESS", address);
    restore("XDG_RUNTIME_DIR", runtime);
    // Checked only after both variables are restored. A failing QVERIFY returns from the test, and
    // the changed environment must not leak into later tests.
    QVERIFY(!none.isConnected());

    LogCapture log;
    ArrivalNotices notices(dependencies(none));
    notices.recordTransfer(received("a", "a.txt"));
    // Each wait passes the 1000 ms gap, so the two records are two separate chances to notify. The
    // log count below shows that only the first one is reported.
    QTest::qWait(1300);
    notices.recordTransfer(received("b", "b.txt"));
    QTest::qWait(1300);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Tovaro: arrival notices are off")).size(), 1);
    // The fake lives on the private bus, which the dead connection cannot reach.
    QVERIFY(m_notifications->shown.isEmpty());
    // Drops the failed named connection so it does not linger for later tests.
    QDBusConnection::disconnectFromBus(QStringLiteral("unset"));
}

void TestArrivalNotices::noNotificationServiceIsLoggedOnce()
{
    // The object stays registered but no one owns the service name, so the notices' call fails.
    // The log must say so on the first failure and stay silent on the next burst.
    QVERIFY(m_fakesBus->unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    LogCapture log;
    m_notices->recordTransfer(received("a", "a.txt"));
    const QString prefix = QStringLiteral("Tovaro: arrival notices are off");
    QTRY_COMPARE(log.linesStartingWith(prefix).size(), 1);
    m_notices->recordTransfer(received("b", "b.txt"));
    QTest::qWait(1300);
    QCOMPARE(log.linesStartingWith(prefix).size(), 1);
}

// Expected summaries: one file gives "Received from" plus the peer; several files from one peer
// give the count and that peer; several peers give the count alone. The body lists file names in
// arrival order, separated by commas.
void TestArrivalNotices::burstIsOneNotice_data()
{
    QTest::addColumn<QList<TransferRecord>>("records");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::newRow("one file") << QList{received("a", "holiday.mp4")} << "Received from ada-studio"
                              << "holiday.mp4";
    QTest::newRow("one sender") << QList{received("a", "a.jpg"), received("b", "b.jpg"),
                                         received("c", "c.jpg")}
                                << "3 files from ada-studio"
                                << "a.jpg, b.jpg, c.jpg";
    QTest::newRow("several senders")
        << QList{received("a", "a.jpg"), received("b", "b.jpg", QStringLiteral("pixel-8")),
                 received("c", "c.jpg")}
        << "3 files received"
        << "a.jpg, b.jpg, c.jpg";
    // A folder's files come one by one beside its entry, which counts them again.
    QTest::newRow("a folder") << QList{received("a", "album/a.jpg"),
                                       received("f", "album").withFiles(1, 1, 0),
                                       received("b", "album/sub/b.jpg"),
                                       received("f", "album").withFiles(2, 2, 0)}
                              << "2 files from ada-studio"
                              << "album/a.jpg, album/sub/b.jpg";
    // The service reports an entry again whenever the list around it changes.
    QTest::newRow("a file reported twice")
        << QList{received("a", "a.jpg"), received("a", "a.jpg")} << "Received from ada-studio"
        << "a.jpg";
}

void TestArrivalNotices::burstIsOneNotice()
{
    QFETCH(QList<TransferRecord>, records);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    // Files come apart by less than the quiet gap, and the notice waits for the last. A
    // machine too loaded to run this within the gap cannot show the waiting, only the sum.
    QElapsedTimer burst;
    burst.start();
    for (const TransferRecord &record : records) {
        m_notices->recordTransfer(record);
        QTest::qWait(100);
    }
    // With records 100 ms apart, four rows finish in about 400 ms. Under 800 ms the last record is
    // still inside the 1000 ms gap, so nothing may have been shown yet.
    if (burst.elapsed() < 800)
        QVERIFY(m_notifications->shown.isEmpty());
    QTRY_COMPARE(m_notifications->shown.size(), 1);
    QCOMPARE(m_notifications->shown[0].summary, summary);
    QCOMPARE(m_notifications->shown[0].body, body);
    // A flat list of key and label pairs: "open" with "Open", and "show" with "Show in folder".
    // These are the keys later used with ActionInvoked.
    QCOMPARE(m_notifications->shown[0].actions,
             (QStringList{"open", "Open", "show", "Show in folder"}));
    // Waiting past the gap proves the burst does not produce a second notice.
    QTest::qWait(1200);
    QCOMPARE(m_notifications->shown.size(), 1);
}

void TestArrivalNotices::fileAfterTheQuietGapIsANewNotice()
{
    m_notices->recordTransfer(received("a", "a.jpg"));
    m_notices->recordTransfer(received("b", "b.jpg"));
    // Waits for the first notice; the next record then starts a new burst.
    QTRY_COMPARE(m_notifications->shown.size(), 1);
    m_notices->recordTransfer(received("c", "c.jpg"));
    QTRY_COMPARE(m_notifications->shown.size(), 2);
    QCOMPARE(m_notifications->shown[1].summary, QStringLiteral("Received from ada-studio"));
    // The body holds only the late file, so files from the earlier burst are not carried over.
    QCOMPARE(m_notifications->shown[1].body, QStringLiteral("c.jpg"));
}

void TestArrivalNotices::windowInFrontShowsNothing()
{
    m_windowInFront = true;
    m_notices->recordTransfer(received("a", "a.jpg"));
    // Receptions under way, sends and failures are not arrivals.
    m_windowInFront = false;
    m_notices->recordTransfer(received("b", "b.jpg").copyWith(TransferStatus::receiving));
    m_notices->recordTransfer(received("c", "c.jpg").copyWith(TransferStatus::failed));
    m_notices->recordTransfer(TransferRecord("d", "d.jpg", "ada-studio",
                                             TransferDirection::outgoing, TransferStatus::sent,
                                             QDateTime::fromSecsSinceEpoch(1'700'000'000)));
    QTest::qWait(1300); // beyond the quiet gap
    QVERIFY(m_notifications->shown.isEmpty());
}

// "open" starts xdg-open on the file's plain path for one file and on the inbox for several.
// "show" asks the file manager for file URIs and starts nothing.
void TestArrivalNotices::actions_data()
{
    QTest::addColumn<QList<TransferRecord>>("records");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<Started>>("started");
    QTest::addColumn<QList<QStringList>>("shownItems");
    const QList one{received("a", "holiday 1.mp4")};
    const QList two{received("a", "a.jpg"), received("b", "b.jpg")};
    QTest::newRow("open one file")
        << one << "open" << QList{Started{"xdg-open", {inbox + "/holiday 1.mp4"}}}
        << QList<QStringList>{};
    QTest::newRow("open several: the inbox")
        << two << "open" << QList{Started{"xdg-open", {inbox}}} << QList<QStringList>{};
    QTest::newRow("show one in its folder")
        << one << "show" << QList<Started>{}
        << QList<QStringList>{{"file://" + inbox + "/holiday%201.mp4"}};
    QTest::newRow("show several in their folder")
        << two << "show" << QList<Started>{}
        << QList<QStringList>{{"file://" + inbox + "/a.jpg", "file://" + inbox + "/b.jpg"}};
}

void TestArrivalNotices::actions()
{
    QFETCH(QList<TransferRecord>, records);
    QFETCH(QString, action);
    QFETCH(QList<Started>, started);
    QFETCH(QList<QStringList>, shownItems);
    const uint id = showNotice(records);
    QVERIFY(id != 0);
    // ExportAllSignals makes this emit go out over the bus as the service's own signal.
    emit m_notifications->ActionInvoked(id, action);
    // An action on a notice of someone else's is none of ours.
    emit m_notifications->ActionInvoked(id + 100, QStringLiteral("open"));
    // Waits a fixed time rather than for a condition, so that a stray extra call caused by the
    // foreign id would also be caught.
    QTest::qWait(300);
    QCOMPARE(m_started, started);
    QCOMPARE(m_fileManager->shownItems, shownItems);
}

void TestArrivalNotices::showInFolderFallsBackToTheInbox()
{
    // With no file manager on the bus, "show" on a single file falls back to opening the whole
    // inbox, not the file itself.
    QVERIFY(m_fakesBus->unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
    const uint id = showNotice({received("a", "a.jpg")});
    QVERIFY(id != 0);
    emit m_notifications->ActionInvoked(id, QStringLiteral("show"));
    QTRY_COMPARE(m_started, (QList{Started{"xdg-open", {inbox}}}));
}

// No GUI is needed: QCoreApplication's event loop drives the timers and the D-Bus traffic.
QTEST_GUILESS_MAIN(TestArrivalNotices)
#include "tst_arrival_notices.moc"
