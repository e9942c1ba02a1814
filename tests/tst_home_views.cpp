// The home screen's QML views, loaded offscreen over a fake service: the layout switch,
// the activity box, the status texts and colours, and tiles kept across peer updates.
#include "support/home_screen_fixture.h"

#include <QColor>
#include <QPointer>
#include <QTest>

#include <algorithm>

// Each test loads the home screen into a fixture sized for it, pushes data through the fake
// source, moves one event-loop turn with nextTurn, and then reads QML items found by object name.
class TestHomeViews : public QObject
{
    Q_OBJECT

private slots:
    void layoutSwitchesAt860_data();
    void layoutSwitchesAt860();
    void activityShowsTheNewestFive_data();
    void activityShowsTheNewestFive();
    void statusLabels_data();
    void statusLabels();
    void activeRowShowsProgressAndCancels();
    void failedRowShowsItsReason();
    void receiverValue_data();
    void receiverValue();
    void discoveryState_data();
    void discoveryState();
    void peersEnableChooseFilesAndTappedTileIsTheTarget();
    void chooseButtonOffersFilesAndAFolder();
    void dragHighlightsThePanel();
    void tilesSurvivePeerUpdates();
    void longTextsAreCut();
    void markupFromPeersIsShownAsText();
};

// Widths on both sides of the boundary: 859 still gives the strip, 860 already gives the panel.
void TestHomeViews::layoutSwitchesAt860_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");

    QTest::newRow("820") << 820 << false;
    QTest::newRow("859") << 859 << false;
    QTest::newRow("860") << 860 << true;
    QTest::newRow("1040") << 1040 << true;
}

void TestHomeViews::layoutSwitchesAt860()
{
    QFETCH(int, width);
    QFETCH(bool, wide);

    // The window height stays at 600, so only the width decides the layout.
    HomeScreenFixture f({width, 600});
    QQuickItem *panel = f.find("statusPanel");
    QQuickItem *strip = f.find("statusStrip");
    QVERIFY(panel && strip);
    // Exactly one of the panel and the strip may be visible.
    QCOMPARE(panel->isVisible(), wide);
    QCOMPARE(strip->isVisible(), !wide);
    // In the wide layout the panel keeps a fixed width of 310.
    if (wide)
        QCOMPARE(panel->width(), 310.0);
}

void TestHomeViews::activityShowsTheNewestFive_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("rows");

    // Six records give five rows, so the list stops at five.
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("six") << 6 << 5;
}

void TestHomeViews::activityShowsTheNewestFive()
{
    QFETCH(int, records);
    QFETCH(int, rows);

    HomeScreenFixture f;
    QList<TransferRecord> activity;
    // The list is built newest first: for six records the ids run 6 down to 1, so file-6 comes
    // first.
    for (int i = records; i >= 1; --i)
        activity.append(testRecord(QString::number(i), QStringLiteral("file-%1").arg(i)));
    f.source->setActivity(activity);
    nextTurn();

    QQuickItem *repeater = f.find("activityRows");
    QVERIFY(repeater);
    QCOMPARE(repeater->property("count").toInt(), rows);
    if (rows > 0) {
        // The rows must run from file-<records> to file-<records - rows + 1>; for six records that
        // is file-6 to file-2, and file-1 is not shown.
        QCOMPARE(f.repeated("activityRows", 0)->property("fileName"),
                 QStringLiteral("file-%1").arg(records));
        QCOMPARE(f.repeated("activityRows", rows - 1)->property("fileName"),
                 QStringLiteral("file-%1").arg(records - rows + 1));
    }
    // The placeholder is shown only when there are no rows, and the empty list then stays 96
    // pixels high.
    QQuickItem *empty = f.find("noTransfers");
    QVERIFY(empty);
    QCOMPARE(empty->isVisible(), rows == 0);
    if (rows == 0)
        QCOMPARE(f.find("activityList")->height(), 96.0);
}

void TestHomeViews::statusLabels_data()
{
    QTest::addColumn<TransferStatus>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("colour");

    // Received and sent share the same green; failed gets red.
    QTest::newRow("received") << TransferStatus::received << "Received" << QColor("#116A4D");
    QTest::newRow("sent") << TransferStatus::sent << "Sent" << QColor("#116A4D");
    QTest::newRow("failed") << TransferStatus::failed << "Failed" << QColor("#B42318");
}

void TestHomeViews::statusLabels()
{
    QFETCH(TransferStatus, status);
    QFETCH(QString, label);
    QFETCH(QColor, colour);

    HomeScreenFixture f;
    // The record is incoming, so the arrow is call_received in every row, and it takes the status
    // colour.
    f.source->setActivity({testRecord("r", "a.txt", status, TransferDirection::incoming)});
    nextTurn();

    QQuickItem *text = f.find("statusLabel");
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), label);
    QCOMPARE(text->property("color").value<QColor>(), colour);
    QQuickItem *icon = f.find("directionIcon");
    QCOMPARE(icon->property("name").toString(), "call_received");
    QCOMPARE(icon->property("color").value<QColor>(), colour);
}

void TestHomeViews::activeRowShowsProgressAndCancels()
{
    HomeScreenFixture f;
    // The record's size is 50,000,000 bytes; 12,500,000 are done, and the second value of
    // withProgress shows as 48 MB/s.
    const TransferRecord sending =
        TransferRecord("r2", "big.iso", "studio", TransferDirection::outgoing,
                       TransferStatus::sending, QDateTime::fromSecsSinceEpoch(1'700'000'000),
                       50'000'000)
            .withProgress(12'500'000, 48'000'000);
    f.source->setActivity({sending, testRecord("r1", "a.txt")});
    nextTurn();

    QQuickItem *active = f.repeated("activityRows", 0);
    QQuickItem *done = f.repeated("activityRows", 1);
    QCOMPARE(active->height(), 40.0);
    // Each row has its own items with these names, so the lookup keeps the one under the given
    // row, or nullptr if there is none.
    const auto child = [&](QQuickItem *row, const char *name) {
        const QList<QQuickItem *> all = f.findAll(QString::fromLatin1(name));
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](QQuickItem *item) { return row->isAncestorOf(item); });
        return found == all.end() ? nullptr : *found;
    };
    QCOMPARE(child(active, "statusLabel")->property("text").toString(),
             QStringLiteral("12.5 MB of 50.0 MB · 48 MB/s · 1 s left"));
    QQuickItem *bar = child(active, "progressBar");
    QVERIFY(bar->isVisible());
    // 12.5 of 50 MB is a quarter, so the fill must be a quarter of the bar.
    QCOMPARE(child(active, "progressFill")->width(), bar->width() / 4);
    QVERIFY(!child(done, "progressBar")->isVisible());
    QVERIFY(!child(done, "cancelButton")->isVisible());

    // Progress moves the bar of the same row.
    f.source->setActivity(
        {sending.withProgress(25'000'000, 48'000'000), testRecord("r1", "a.txt")});
    nextTurn();
    // The same row item must stay in place when progress changes, and its fill grows to half (25
    // of 50 MB).
    QCOMPARE(f.repeated("activityRows", 0), active);
    QCOMPARE(child(active, "progressFill")->width(), bar->width() / 2);

    f.click(child(active, "cancelButton"));
    // The cancel button sends the record id, r2, to the source.
    QCOMPARE(f.source->cancels, QStringList{"r2"});
}

// The reason goes under the name, inside the row's 40 pixels; a row without one keeps the name
// where every other row has it.
void TestHomeViews::failedRowShowsItsReason()
{
    HomeScreenFixture f;
    // The reason has to fit under the file name within the row's 40 pixels.
    const QString reason = QStringLiteral("2 of 340 files failed: Connection refused");
    f.source->setActivity(
        {testRecord("r2", "album", TransferStatus::failed).copyWith(TransferStatus::failed, reason),
         testRecord("r1", "a.txt", TransferStatus::failed)});
    nextTurn();

    const auto child = [&](int row, const char *name) {
        const QList<QQuickItem *> all = f.findAll(QString::fromLatin1(name));
        QQuickItem *parent = f.repeated("activityRows", row);
        return *std::find_if(all.begin(), all.end(),
                             [&](QQuickItem *item) { return parent->isAncestorOf(item); });
    };
    QQuickItem *explained = child(0, "messageLabel");
    QVERIFY(explained->isVisible());
    QCOMPARE(explained->property("text").toString(), reason);
    QCOMPARE(f.repeated("activityRows", 0)->height(), 40.0);
    const QRectF name =
        child(0, "fileName")
            ->mapRectToItem(f.repeated("activityRows", 0), child(0, "fileName")->boundingRect());
    const QRectF below =
        explained->mapRectToItem(f.repeated("activityRows", 0), explained->boundingRect());
    // The name must sit wholly above the reason, and both must stay between 0 and 40 in row
    // coordinates.
    QVERIFY2(name.bottom() <= below.top() && name.top() >= 0 && below.bottom() <= 40,
             qPrintable(QStringLiteral("name %1-%2, reason %3-%4")
                            .arg(name.top())
                            .arg(name.bottom())
                            .arg(below.top())
                            .arg(below.bottom())));

    QVERIFY(!child(1, "messageLabel")->isVisible());
    QQuickItem *plain = child(1, "fileName");
    const QRectF centred =
        plain->mapRectToItem(f.repeated("activityRows", 1), plain->boundingRect());
    // Without a reason, the name is centred at y = 20, half the row height, within half a pixel.
    QVERIFY2(qAbs(centred.center().y() - 20) <= 0.5,
             qPrintable(QString::number(centred.center().y())));
}

void TestHomeViews::chooseButtonOffersFilesAndAFolder()
{
    HomeScreenFixture f;
    f.source->setPeers({testPeer("a")});
    nextTurn();
    QQuickItem *button = f.find("chooseFilesButton");
    // The menu is looked up as a child of the button, and it must start closed.
    auto *menu = button->findChild<QObject *>("chooseMenu");
    QVERIFY(menu);
    QVERIFY(!menu->property("opened").toBool());
    f.click(button);
    // Opening the popup may take more than one turn, so the check retries.
    QTRY_VERIFY(menu->property("opened").toBool());
    QStringList entries;
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
        QQuickItem *item = nullptr;
        // The entries are read through the menu's itemAt, one index at a time, in menu order.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        entries << item->property("text").toString();
    }
    QCOMPARE(entries, (QStringList{"Send files…", "Send a folder…"}));
}

void TestHomeViews::receiverValue_data()
{
    QTest::addColumn<qint64>("port");
    QTest::addColumn<QString>("value");

    // A port of 0 means the receiver is not open yet, which shows "Starting"; otherwise the row
    // shows ":<port>".
    QTest::newRow("not open") << qint64(0) << "Starting";
    QTest::newRow("open") << qint64(52011) << ":52011";
}

void TestHomeViews::receiverValue()
{
    QFETCH(qint64, port);
    QFETCH(QString, value);

    HomeScreenFixture f;
    f.source->setTransferPort(port);
    nextTurn();
    QCOMPARE(f.find("receiverRow")->property("value").toString(), value);
}

void TestHomeViews::discoveryState_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("pillIcon");
    QTest::addColumn<QColor>("pillColour");
    QTest::addColumn<QString>("buttonIcon");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("wifi");

    QTest::newRow("running") << true << "wifi_tethering" << QColor("#116A4D") << "pause"
                             << "Pause discovery"
                             << "Discoverable";
    QTest::newRow("paused") << false << "pause" << QColor("#8A5B11") << "play_arrow"
                            << "Resume discovery"
                            << "Paused";
}

void TestHomeViews::discoveryState()
{
    QFETCH(bool, running);
    QFETCH(QString, pillIcon);
    QFETCH(QColor, pillColour);
    QFETCH(QString, buttonIcon);
    QFETCH(QString, toolTip);
    QFETCH(QString, wifi);

    // A width of 820 gives the narrow layout, which is where the strip pill lives.
    HomeScreenFixture f({820, 560});
    f.source->setRunning(running, running ? "Ready" : "Paused");
    nextTurn();

    QQuickItem *pill = f.find("headerPill");
    QCOMPARE(pill->property("iconName").toString(), pillIcon);
    QCOMPARE(pill->property("tint").value<QColor>(), pillColour);
    QQuickItem *button = f.find("toggleButton");
    QCOMPARE(button->property("iconName").toString(), buttonIcon);
    QCOMPARE(button->property("toolTip").toString(), toolTip);
    QVERIFY(button->isEnabled());
    QQuickItem *stripPill = f.find("stripWifiPill");
    QCOMPARE(stripPill->property("text").toString(), wifi);
    // The strip pill is expected in green whether discovery runs or is paused.
    QCOMPARE(stripPill->property("tint").value<QColor>(), QColor("#116A4D"));

    // The wifi row only exists in the panel, so the window is widened past 860 to show it.
    f.resize({1040, 680});
    QCOMPARE(f.find("wifiRow")->property("value").toString(), wifi);

    // The clicked signal is invoked directly, and the toggle reaches the source asynchronously.
    QMetaObject::invokeMethod(button, "clicked");
    QTRY_COMPARE(f.source->toggles, 1);
}

void TestHomeViews::peersEnableChooseFilesAndTappedTileIsTheTarget()
{
    HomeScreenFixture f;
    QQuickItem *button = f.find("chooseFilesButton");
    // With no peers, the choose button is disabled and the empty state is shown.
    QVERIFY(!button->isEnabled());
    QVERIFY(f.find("emptyNearbyState")->isVisible());

    f.source->setPeers({testPeer("a"), testPeer("b")});
    nextTurn();
    QVERIFY(button->isEnabled());
    QVERIFY(!f.find("emptyNearbyState")->isVisible());
    // Without a tap, the first tile is selected.
    QVERIFY(f.repeated("peerTiles", 0)->property("selected").toBool());
    QVERIFY(!f.repeated("peerTiles", 1)->property("selected").toBool());

    // Clicking a tile must move both the state's target and the selection highlight.
    f.click(f.repeated("peerTiles", 1));
    QCOMPARE(f.state.targetPeerId(), "b");
    QVERIFY(!f.repeated("peerTiles", 0)->property("selected").toBool());
    QVERIFY(f.repeated("peerTiles", 1)->property("selected").toBool());

    f.source->setPeers({});
    nextTurn();
    QVERIFY(!button->isEnabled());
}

// The highlight is driven through the state's drag calls; no real drag takes place.
void TestHomeViews::dragHighlightsThePanel()
{
    HomeScreenFixture f;
    QQuickItem *panel = f.find("discoveryPanel");
    f.state.dragEntered();
    QCOMPARE(panel->property("color").value<QColor>(), QColor("#E7F2FF"));
    QCOMPARE(panel->property("border").value<QObject *>()->property("width").toInt(), 2);
    f.state.dragExited();
    QCOMPARE(panel->property("color").value<QColor>(), QColor(Qt::white));
    QCOMPARE(panel->property("border").value<QObject *>()->property("width").toInt(), 1);
}

void TestHomeViews::tilesSurvivePeerUpdates()
{
    HomeScreenFixture f;
    f.source->setPeers({testPeer("a"), testPeer("b"), testPeer("c")});
    nextTurn();
    // QPointer becomes null if its tile is destroyed, so it shows whether the tiles survive.
    const QPointer<QQuickItem> a = f.repeated("peerTiles", 0);
    const QPointer<QQuickItem> c = f.repeated("peerTiles", 2);

    // A burst of beacons: the same peers heard again, one renamed, one gone, one new.
    for (int i = 0; i < 10; ++i) {
        f.source->setPeers({testPeer("a"), testPeer("b"), testPeer("c")});
        nextTurn();
    }
    // With "b" gone, "c" moves to index 1 and is renamed, and "d" is added after it.
    f.source->setPeers({testPeer("a"), testPeer("c", "renamed"), testPeer("d")});
    nextTurn();

    QVERIFY(a && c);
    // The tiles kept must be the very same items, not new ones created for the same peers.
    QCOMPARE(f.repeated("peerTiles", 0), a.data());
    QCOMPARE(f.repeated("peerTiles", 1), c.data());
    QCOMPARE(c->property("name").toString(), "renamed");
    QCOMPARE(f.repeated("peerTiles", 2)->property("peerId").toString(), "d");
}

void TestHomeViews::longTextsAreCut()
{
    HomeScreenFixture f;
    // "very long " repeated 30 times is 300 characters.
    const QString longText = QString("very long ").repeated(30);
    f.source->setRunning(true, longText);
    f.source->setPeers({testPeer("a", longText)});
    f.source->setActivity({testRecord("r", longText)});
    // The path is "/home/" plus 420 characters of "folder/" repeats, 426 in all.
    f.source->setInboxPath("/home/" + QString("folder/").repeated(60));
    nextTurn();
    // A frame is grabbed before the text metrics are read.
    f.grab();

    for (const char *name : {"pillText", "peerName", "fileName"}) {
        QQuickItem *text = f.find(name);
        QVERIFY2(text->property("truncated").toBool(), name);
        QCOMPARE(text->property("lineCount").toInt(), 1);
    }
    QCOMPARE(f.find("pillText")->width(), 180.0);
    QQuickItem *path = f.find("inboxPath");
    QVERIFY(path->property("truncated").toBool());
    // The inbox path may wrap to three lines before it is cut.
    QCOMPARE(path->property("lineCount").toInt(), 3);
}

// A name with markup in it would grow the tile or row if it were obeyed.
void TestHomeViews::markupFromPeersIsShownAsText()
{
    // If this markup were obeyed, font size 7 would make the text tall.
    const QString markup = QStringLiteral("<font size=\"7\">big</font>");
    HomeScreenFixture f;
    f.source->setPeers({testPeer("a", markup)});
    f.source->setActivity({testRecord("r", markup)});
    nextTurn();
    f.grab();

    for (const char *name : {"peerName", "fileName"}) {
        QQuickItem *text = f.find(name);
        QCOMPARE(text->property("text").toString(), markup);
        // The text must stay under 30 pixels high and wider than 100, which shows the tags are
        // drawn as plain characters.
        QVERIFY2(text->property("contentHeight").toReal() < 30, name);
        QVERIFY2(text->property("contentWidth").toReal() > 100, name);
    }
}

// A full GUI application is used here, because QML views are loaded.
QTEST_MAIN(TestHomeViews)
#include "tst_home_views.moc"
