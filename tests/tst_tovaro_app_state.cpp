// The application root's tray icon and menu, and what the tray and the window's close control
// do, against fake facilities and a service with fake folders.
#include "ui/tovaro_app_state.h"

#include "services/beacon.h"
#include "support/datagrams.h"
#include "support/fake_system_tray.h"
#include "support/fake_window_manager.h"
#include "support/http_test_client.h"
#include "support/test_service.h"

#include <QImage>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// The five tray entries while the service runs, with "-" as the separator. Only the second entry
// differs from pausedMenu.
const QStringList runningMenu{QStringLiteral("Show Tovaro"), QStringLiteral("Pause Discovery"),
                              QStringLiteral("Open Inbox"), QStringLiteral("-"),
                              QStringLiteral("Quit")};
const QStringList pausedMenu{QStringLiteral("Show Tovaro"), QStringLiteral("Resume Discovery"),
                             QStringLiteral("Open Inbox"), QStringLiteral("-"),
                             QStringLiteral("Quit")};

// Makes a record whose direction follows its status: outgoing only for sending, incoming
// otherwise. bytes is the known total or none, and transferred is the progress passed to
// withProgress.
TransferRecord active(const QString &id, TransferStatus status, std::optional<qint64> bytes,
                      qint64 transferred)
{
    // The id doubles as the second field, and the fixed time keeps records built the same way
    // equal.
    return TransferRecord(id, id, QStringLiteral("ada"),
                          status == TransferStatus::sending ? TransferDirection::outgoing
                                                            : TransferDirection::incoming,
                          status, QDateTime::fromSecsSinceEpoch(1'700'000'000), bytes)
        .withProgress(transferred, 1000);
}

} // namespace

// Lets QList<TransferRecord> be used as a data column in trayToolTip_data.
Q_DECLARE_METATYPE(TransferRecord)

class TestTovaroAppState : public QObject
{
    Q_OBJECT

private:
    // The fakes append each request here, first by name and then with " done" once they answer, so
    // tests read both order and completion from it.
    QStringList m_log;
    std::unique_ptr<TestService> m_test;
    std::unique_ptr<FakeSystemTray> m_tray;
    std::unique_ptr<FakeWindowManager> m_windows;
    std::unique_ptr<TovaroAppState> m_state;

    NearbyTransferService &service() { return m_test->service; }

    // Initialises the root and lets the tray set-up finish.
    void initialise()
    {
        // initialise only begins the tray set-up, which finishes later. Tests wait for the menu's
        // done entry before they look at the tray.
        m_state->initialise();
        QTRY_VERIFY(m_log.contains(QStringLiteral("tray.setMenu done")));
    }

private slots:
    void init()
    {
        m_log.clear();
        m_test = std::make_unique<TestService>();
        m_tray = std::make_unique<FakeSystemTray>(&m_log);
        m_windows = std::make_unique<FakeWindowManager>(&m_log);
        m_state = std::make_unique<TovaroAppState>(service(), *m_tray, *m_windows);
    }

    void cleanup()
    {
        // The root goes first so it stops following the service before the service is stopped and
        // destroyed.
        m_state.reset();
        QTest::qWait(20); // lets the fakes answer what is still under way
        await(service().stop());
        m_test.reset();
    }

    // Tray requests go out one at a time, icon then tool tip then menu, each finishing before the
    // next begins. The first menu is the paused one because the service has not started.
    void initialisationTurnsClosePreventionOnAndSetsUpTheTray()
    {
        initialise();
        QVERIFY(m_windows->closePrevention);
        const QStringList trayRequests = m_log.filter(QStringLiteral("tray."));
        QCOMPARE(trayRequests,
                 QStringList({"tray.setIcon", "tray.setIcon done", "tray.setToolTip",
                              "tray.setToolTip done", "tray.setMenu", "tray.setMenu done"}));
        QVERIFY(m_tray->icon.has_value());
        QVERIFY(m_tray->icon->isTemplate);
        QCOMPARE(m_tray->icon->size, 18);
        QCOMPARE(m_tray->toolTip, QStringLiteral("Tovaro"));
        QCOMPARE(m_tray->labels(), pausedMenu);
        QCOMPARE(m_tray->menus.size(), 1);
    }

    // Every pixel that is not fully transparent must be black, and both fully transparent and
    // fully opaque pixels must occur. The image is therefore a one-colour shape whose form lies in
    // its alpha.
    void trayIconIsAOneColourMask()
    {
        initialise();
        const QImage image(m_tray->icon->imagePath);
        QCOMPARE(image.size(), QSize(16, 16));
        QVERIFY(image.hasAlphaChannel());
        bool transparent = false;
        bool opaque = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                transparent = transparent || pixel.alpha() == 0;
                opaque = opaque || pixel.alpha() == 255;
                // Masking drops the alpha byte so only the colour is compared with black.
                if (pixel.alpha() > 0)
                    QCOMPARE(pixel.rgb() & 0xFFFFFF, 0u);
            }
        }
        QVERIFY(transparent && opaque);
    }

    // Choosing the second entry toggles the service, and its label then follows the new running
    // state once that is announced.
    void secondLabelFollowsRunningAndTogglesTheService()
    {
        initialise();
        QCOMPARE(m_tray->labels(), pausedMenu);

        m_tray->choose(QStringLiteral("Resume Discovery"));
        QTRY_VERIFY(service().running());
        QTRY_COMPARE(m_tray->labels(), runningMenu);

        m_tray->choose(QStringLiteral("Pause Discovery"));
        QTRY_VERIFY(!service().running());
        QTRY_COMPARE(m_tray->labels(), pausedMenu);
    }

    // menus gains one entry per menu set on the tray, so its size counts rebuilds.
    void theMenuIsRebuiltOnlyWhenItsEntriesChange()
    {
        initialise();
        QCOMPARE(m_tray->menus.size(), 1);
        await(service().start());
        QTRY_COMPARE(m_tray->labels(), runningMenu);
        QCOMPARE(m_tray->menus.size(), 2);

        // A flood of beacons is a flood of announced changes, none of them to the menu.
        const int notificationsBefore = m_test->notifications;
        // Each beacon names a distinct peer and port (4000 + i), so all 100 appear as separate
        // peers.
        for (int i = 0; i < 100; ++i)
            sendLoopbackDatagram(Beacon::encode(QStringLiteral("peer-%1").arg(i),
                                                QStringLiteral("Peer %1").arg(i), 4000 + i));
        QTRY_COMPARE(service().peers().size(), 100);
        // At least one announcement per new peer, yet none of them changes a menu label.
        QVERIFY(m_test->notifications - notificationsBefore >= 100);
        // A short wait lets a late rebuild show up before the count is checked.
        QTest::qWait(20);
        QCOMPARE(m_tray->menus.size(), 2);

        await(service().stop());
        QTRY_COMPARE(m_tray->labels(), pausedMenu);
        QTest::qWait(20);
        // Stopping flips the second label back, which is the third rebuild.
        QCOMPARE(m_tray->menus.size(), 3);
        // Each rebuild makes the same five entries anew.
        for (const auto &menu : std::as_const(m_tray->menus))
            QCOMPARE(menu.size(), 5);
    }

    // Names ending in "ed" are fake tray events raised by name, and the others are menu entries
    // chosen. Only a primary press and Show Tovaro show and focus the window, and only a secondary
    // press pops up the menu.
    void trayEvents_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("popUps");
        QTest::newRow("primary press") << "primaryPressed" << true << 0;
        QTest::newRow("primary release") << "primaryReleased" << false << 0;
        QTest::newRow("secondary press") << "secondaryPressed" << false << 1;
        QTest::newRow("secondary release") << "secondaryReleased" << false << 0;
        QTest::newRow("Show Tovaro") << "Show Tovaro" << true << 0;
    }

    void trayEvents()
    {
        QFETCH(QString, event);
        QFETCH(bool, shown);
        QFETCH(int, popUps);
        initialise();
        // Clears the log so only the requests caused by this event are compared.
        m_log.clear();

        if (event.endsWith(QStringLiteral("ed")))
            QMetaObject::invokeMethod(m_tray.get(), event.toLatin1().constData());
        else
            m_tray->choose(event);
        const QStringList expected = shown ? QStringList({"window.show", "window.show done",
                                                          "window.focus", "window.focus done"})
                                           : QStringList();
        // Waits first, so an expected empty list is not matched before late window requests
        // arrive.
        QTest::qWait(50);
        QTRY_COMPARE(m_log.filter(QStringLiteral("window.")), expected);
        QCOMPARE(m_tray->popUps, popUps);
    }

    // With a tray available, a close request hides the window, leaves it undestroyed and does not
    // touch the service.
    void closeRequestHidesTheWindowAndNothingElse()
    {
        initialise();
        await(m_windows->show());
        m_windows->requestClose();
        QTRY_VERIFY(!m_windows->visible);
        QVERIFY(!m_windows->destroyed);
        QCOMPARE(m_tray->labels(), pausedMenu);
    }

    // Tray availability is checked on each close request, not fixed at initialisation.
    void closeWithoutATrayEndsTheProgram()
    {
        initialise();
        await(m_windows->show());
        m_tray->available = false;
        m_windows->requestClose();
        QTRY_VERIFY(m_windows->destroyed);

        // A tray that appears meanwhile brings the hiding back.
        m_windows->destroyed = false;
        m_tray->available = true;
        await(m_windows->show());
        m_windows->requestClose();
        QTRY_VERIFY(!m_windows->visible);
        QVERIFY(!m_windows->destroyed);
    }

    // Quit destroys the window, but the service keeps running.
    void quitDestroysTheWindowWithoutStoppingTheService()
    {
        initialise();
        await(service().start());
        QVERIFY(service().running());
        m_tray->choose(QStringLiteral("Quit"));
        QTRY_VERIFY(m_windows->destroyed);
        QVERIFY(service().running());
    }

    // Open Inbox goes through the service's reveal, which the harness records as a started
    // program.
    void openInboxRevealsTheInbox()
    {
        initialise();
        await(service().start());
        m_tray->choose(QStringLiteral("Open Inbox"));
        QTRY_COMPARE(m_test->startedPrograms.size(), 1);
        QVERIFY(m_test->startedPrograms.first().contains(service().inboxPath()));
    }

    // Only sending and receiving records count, per direction, with "file" for one. The share is
    // transferred bytes over the totals of records with a known total, rounded down. So 400 + 500
    // of 2000 gives 45%, 600 of 2000 gives 30% with the unknown total left out, and 999 of 1000
    // gives 99%.
    void trayToolTip_data()
    {
        using S = TransferStatus;
        QTest::addColumn<QList<TransferRecord>>("activity");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("idle") << QList<TransferRecord>{} << "Tovaro";
        QTest::newRow("only finished")
            << QList{active("a", S::sent, 100, 100), active("b", S::failed, 100, 10)} << "Tovaro";
        QTest::newRow("sending two")
            << QList{active("a", S::sending, 1000, 400), active("b", S::sending, 1000, 500),
                     active("c", S::sent, 1000, 1000)}
            << "Tovaro: sending 2 files, 45%";
        QTest::newRow("receiving one")
            << QList{active("a", S::receiving, 1000, 100)} << "Tovaro: receiving 1 file, 10%";
        QTest::newRow("both; unknown totals left out of the share")
            << QList{active("a", S::sending, 1000, 300), active("b", S::receiving, 1000, 300),
                     active("c", S::receiving, std::nullopt, 5000)}
            << "Tovaro: sending 1 file, receiving 2 files, 30%";
        QTest::newRow("no total known")
            << QList{active("a", S::receiving, std::nullopt, 5000)} << "Tovaro: receiving 1 file";
        QTest::newRow("folders: the files still to send; the one coming in")
            << QList{active("a", S::sending, 1000, 500).withFiles(340, 12, 2),
                     active("b", S::receiving, std::nullopt, 10).withFiles(7, 7, 0)}
            << "Tovaro: sending 326 files, receiving 1 file, 50%";
        QTest::newRow("rounded down")
            << QList{active("a", S::sending, 1000, 999)} << "Tovaro: sending 1 file, 99%";
    }

    // A static function, tested directly without a service or tray.
    void trayToolTip()
    {
        QFETCH(QList<TransferRecord>, activity);
        QFETCH(QString, toolTip);
        QCOMPARE(TovaroAppState::trayToolTip(activity), toolTip);
    }

    // The tool tip follows a live reception and is set on the tray only when its text changes.
    void toolTipFollowsAReceptionAndIsSetOnlyWhenItChanges()
    {
        initialise();
        await(service().start());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(service().transferPort()));
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray request =
            transferRequest(QByteArray(1000, 'x'), encodeHeaderText(QStringLiteral("a.bin")),
                            encodeHeaderText(QStringLiteral("ada")));
        // The reception reports progress with the first piece 100 ms after its last report.
        const qsizetype head = request.indexOf("\r\n\r\n") + 4;
        // Sends the header, then two 50-byte pieces 150 ms apart, so each lands past the 100 ms
        // spacing. After both, 100 of 1000 bytes gives 10%.
        socket.write(request.left(head));
        for (qsizetype piece = 0; piece < 2; ++piece) {
            QTest::qWait(150);
            socket.write(request.mid(head + piece * 50, 50));
        }
        QTRY_COMPARE(m_tray->toolTip, QStringLiteral("Tovaro: receiving 1 file, 10%"));
        // Progress announcements that change nothing on the tooltip are not handed over.
        QTest::qWait(300);
        // Aborting ends the reception, so no active transfer is left and the tool tip returns to
        // the bare name.
        socket.abort();
        QTRY_COMPARE(m_tray->toolTip, QStringLiteral("Tovaro"));
        // The first text set is the idle one from initialisation, and no two consecutive texts set
        // are equal.
        QCOMPARE(m_tray->toolTips.first(), QStringLiteral("Tovaro"));
        for (qsizetype i = 1; i < m_tray->toolTips.size(); ++i)
            QVERIFY2(m_tray->toolTips[i] != m_tray->toolTips[i - 1],
                     qPrintable(m_tray->toolTips.join(" | ")));
    }

    // A failed icon request stops the set-up before the menu, and later service changes do not
    // create one either.
    void aFailedIconLeavesTheMenuUnset()
    {
        m_tray->failSetIcon = QStringLiteral("no tray here");
        m_state->initialise();
        QTRY_VERIFY(m_log.contains(QStringLiteral("tray.setIcon done")));
        QTest::qWait(20);
        QVERIFY(m_tray->menus.isEmpty());
        await(service().start());
        QTest::qWait(20);
        QVERIFY(m_tray->menus.isEmpty());
    }

    // Destroying the root disposes of the service, so it stops running. Close requests, tray
    // presses and service changes afterwards cause no menu rebuild and no window request.
    void teardownStopsFollowingAndDisposesOfTheService()
    {
        initialise();
        await(service().start());
        m_state.reset();
        QTRY_VERIFY(!service().running());
        const int menus = m_tray->menus.size();
        m_windows->requestClose();
        emit m_tray->primaryPressed();
        await(service().start());
        QTest::qWait(20);
        QCOMPARE(m_tray->menus.size(), menus);
        QVERIFY(!m_log.contains(QStringLiteral("window.hide")));
        QVERIFY(!m_log.contains(QStringLiteral("window.show")));
    }
};

QTEST_MAIN(TestTovaroAppState)
#include "tst_tovaro_app_state.moc"
