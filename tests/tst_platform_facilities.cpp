// The Qt implementations of the facilities: the window's ready step and close handling, the
// drop target's events and the tray's menu, on real (offscreen) Qt windows and menus.
#include "facilities/facility_registry.h"
#include "facilities/file_open_dialog.h"
#include "facilities/security_scoped_access.h"
#include "facilities/standard_folders.h"
#include "generated_plugin_registrant.h"
#include "qt_drop_target.h"
#include "qt_file_open_dialog.h"
#include "qt_system_tray.h"
#include "qt_window_manager.h"
#include "support/fake_screen_information.h"
#include "support/test_service.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMimeData>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

namespace {

// A laptop panel on the left and a larger display on the right whose work area starts below
// a menu bar and right of a dock.
const DisplayInfo laptop{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 860)};
// Its bounds start above the laptop's top edge (y -200), and its work area starts at (1500, -170)
// and is 1860 by 1170; the centring expectations below are computed from that work area.
const DisplayInfo external{QRect(1440, -200, 1920, 1200), QRect(1500, -170, 1860, 1170)};

// Wraps URLs in a new drag payload that the caller owns; the tests hold it in a unique_ptr so it
// outlives the events that point at it.
QMimeData *filesData(const QList<QUrl> &urls)
{
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Stores the dialog's answer when it arrives: the outer optional is set once the dialog has
// finished, and the inner one is empty when it was cancelled. The caller must keep the returned
// task alive while the dialog is open.
QCoro::Task<> openInto(FileOpenDialog &dialog, std::optional<std::optional<QStringList>> &answer)
{
    answer = co_await dialog.openFiles();
}

// The folder counterpart of openInto, with the same outer/inner optional meaning.
QCoro::Task<> openFolderInto(FileOpenDialog &dialog, std::optional<std::optional<QString>> &answer)
{
    answer = co_await dialog.openFolder();
}

} // namespace

class TestPlatformFacilities : public QObject
{
    Q_OBJECT

private slots:
    void shellRegistersTheSixFacilitiesInOrder()
    {
        QQuickWindow window;
        FacilityRegistry registry;
        registerGeneratedPlugins(registry, window);
        // Registration order is fixed, so the names come back in exactly this order.
        QCOMPARE(registry.names(),
                 QStringList({FacilityNames::dropTarget, FacilityNames::fileOpenDialog,
                              FacilityNames::standardFolders, FacilityNames::screenInformation,
                              FacilityNames::systemTray, FacilityNames::windowManagement}));
        QVERIFY(registry.get<DropTarget>(FacilityNames::dropTarget));
        // One object is registered under the drop target's name as both a DropTarget and a
        // SecurityScopedAccess.
        QVERIFY(registry.get<SecurityScopedAccess>(FacilityNames::dropTarget));
        QVERIFY(registry.get<FileOpenDialog>());
        QVERIFY(registry.get<StandardFolders>());
        QVERIFY(registry.get<ScreenInformation>());
        QVERIFY(registry.get<SystemTray>());
        QVERIFY(registry.get<WindowManager>());
        // Looking a type up under another facility's name finds nothing; here a WindowManager is
        // asked for under the tray's name.
        QVERIFY(!registry.get<WindowManager>(FacilityNames::systemTray));
        // The access facility found by type alone refuses to start access for a bookmark; await
        // runs the coroutine to its end.
        QVERIFY(!await(registry.get<SecurityScopedAccess>()->startAccess("bookmark")));
    }

    void fileDialogAnswersTheChosenFilesOrNothing_data()
    {
        QTest::addColumn<bool>("accept");
        // Each row runs the same dialog, once accepting a file and once cancelling.
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void fileDialogAnswersTheChosenFilesOrNothing()
    {
        QFETCH(bool, accept);
        QTemporaryDir folder;
        // The space in the file name checks that a chosen path comes back unaltered.
        const QString path = folder.filePath(QStringLiteral("a b.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QtFileOpenDialog dialog(nullptr);
        std::optional<std::optional<QStringList>> answer;
        // The task must stay alive while the dialog is open; the dialog appears later from the
        // event loop, so the test polls for the active modal widget.
        auto flow = openInto(dialog, answer);
        QFileDialog *shown = nullptr;
        QTRY_VERIFY((shown = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())));
        QCOMPARE(shown->fileMode(), QFileDialog::ExistingFiles);
        // Whatever the filters are, one of them contains a wildcard, so files of any kind can be
        // picked.
        QVERIFY(shown->nameFilters().join(QString()).contains(QLatin1Char('*')));
        if (accept) {
            shown->setDirectory(folder.path());
            shown->selectFile(path);
            static_cast<QDialog *>(shown)->accept();
        } else {
            shown->reject();
        }
        // The answer is only set once the event loop has resumed the coroutine after the dialog
        // closed.
        QTRY_VERIFY(answer.has_value());
        // Accepting gives exactly the selected path; cancelling gives an inner optional that is
        // set but empty, which is not the same as no answer at all.
        if (accept)
            QCOMPARE(*answer, std::optional<QStringList>(QStringList{path}));
        else
            QCOMPARE(*answer, std::optional<QStringList>());
    }

    // The first dialog opens at home, later ones where the last choice was made; a folder can
    // be chosen too.
    void fileDialogOpensWhereTheLastChoiceWasMade()
    {
        QTemporaryDir folder;
        const QString album = folder.filePath(QStringLiteral("album"));
        QVERIFY(QDir().mkpath(album));
        const QString file = folder.filePath(QStringLiteral("a.txt"));
        QFile(file).open(QIODevice::WriteOnly);
        QtFileOpenDialog dialog(nullptr);
        // Tries up to 100 times at 50 ms intervals (about 5 s) and returns null if no dialog
        // appeared.
        const auto shownDialog = [] {
            QFileDialog *shown = nullptr;
            // Polled here, not with QTRY_VERIFY, which cannot return the dialog.
            for (int i = 0; i < 100 && shown == nullptr; ++i) {
                QTest::qWait(50);
                shown = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            }
            return shown;
        };

        std::optional<std::optional<QString>> chosenFolder;
        auto folderFlow = openFolderInto(dialog, chosenFolder);
        QFileDialog *shown = shownDialog();
        QVERIFY(shown);
        QCOMPARE(shown->fileMode(), QFileDialog::Directory);
        // The first dialog the object ever shows opens in the home directory.
        QCOMPARE(shown->directory().absolutePath(), QDir::homePath());
        // With nothing selected, the folder it shows is the one chosen.
        shown->setDirectory(album);
        static_cast<QDialog *>(shown)->accept();
        QTRY_VERIFY(chosenFolder.has_value());
        // The answer is the album path itself, not its parent.
        QCOMPARE(*chosenFolder, std::optional<QString>(album));

        std::optional<std::optional<QStringList>> chosenFiles;
        auto filesFlow = openInto(dialog, chosenFiles);
        shown = shownDialog();
        QVERIFY(shown);
        // The next dialog opens in the folder that holds the last choice, album's parent, rather
        // than in album; QFileInfo normalises the temporary path so the two can be compared.
        QCOMPARE(shown->directory().absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
        shown->reject();
        // Rejecting still has to finish the task before the test returns and the dialog object is
        // destroyed.
        QTRY_VERIFY(chosenFiles.has_value());
    }

    void readyStepNormalisesSizesAndCentres_data()
    {
        QTest::addColumn<Qt::WindowState>("initialState");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("position");
        // x = work area x + (width - 1040) / 2, y = work area y + (height - 680) / 2
        QTest::newRow("pointer on the external display")
            << Qt::WindowNoState << QPoint(2000, 300) << QPoint(1500 + 410, -170 + 245);
        // Laptop work area 1440 by 860: x = 0 + (1440 - 1040) / 2 = 200 and y = 0 + (860 - 680) /
        // 2 = 90.
        QTest::newRow("pointer on the laptop")
            << Qt::WindowNoState << QPoint(10, 10) << QPoint(200, 90);
        // With the pointer on no display the primary (the laptop) is used, so the result is the
        // same 200, 90.
        QTest::newRow("pointer off every display: primary")
            << Qt::WindowNoState << QPoint(-500, -500) << QPoint(200, 90);
        // Full screen, maximised and minimised all end at the external display's centre (1910,
        // 75), the same as a normal window, so the starting state never changes where the window
        // goes.
        QTest::newRow("full screen")
            << Qt::WindowFullScreen << QPoint(2000, 300) << QPoint(1910, 75);
        QTest::newRow("maximised") << Qt::WindowMaximized << QPoint(2000, 300) << QPoint(1910, 75);
        QTest::newRow("minimised") << Qt::WindowMinimized << QPoint(2000, 300) << QPoint(1910, 75);
    }

    void readyStepNormalisesSizesAndCentres()
    {
        QFETCH(Qt::WindowState, initialState);
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, position);
        FakeScreenInformation screens;
        // The fake decides which display holds the pointer; the manager reads everything from it
        // and nothing from the real screens.
        screens.all = {laptop, external};
        screens.primary = laptop;
        screens.cursor = cursor;
        QWindow window;
        // This starting size is replaced by the requested 1040 by 680.
        window.resize(300, 200);
        window.setWindowStates(initialState);
        QtWindowManager manager(&window, &screens);

        int completions = 0;
        // initialise is awaited before readyToShow.
        await(manager.initialise());
        // The request gives the size, the minimum size and the title; the callback checks that the
        // title is already set when it runs and counts its calls.
        await(
            manager.readyToShow({QSize(1040, 680), QSize(820, 560), QStringLiteral("Tovaro")}, [&] {
                QCOMPARE(window.title(), QStringLiteral("Tovaro"));
                ++completions;
            }));

        // The callback runs exactly once, and by the time readyToShow has finished.
        QCOMPARE(completions, 1);
        // Whatever state the window started in is cleared to normal.
        QCOMPARE(window.windowStates(), Qt::WindowStates(Qt::WindowNoState));
        QCOMPARE(window.size(), QSize(1040, 680));
        QCOMPARE(window.position(), position);
        QCOMPARE(window.minimumSize(), QSize(820, 560));
        QCOMPARE(window.title(), QStringLiteral("Tovaro"));
    }

    void closePreventionTurnsTheCloseIntoAnEvent()
    {
        FakeScreenInformation screens;
        QWindow window;
        QtWindowManager manager(&window, &screens);
        QSignalSpy closeRequests(&manager, &WindowManager::closeRequested);
        await(manager.show());
        QVERIFY(window.isVisible());

        // From here on a close attempt is refused and reported instead.
        await(manager.setClosePrevention(true));
        // QWindow::close returns false when the close was refused; the refusal emits
        // closeRequested once and leaves the window shown.
        QVERIFY(!window.close());
        QCOMPARE(closeRequests.size(), 1);
        QVERIFY(window.isVisible());

        // Hiding and showing still work while closing is prevented.
        await(manager.hide());
        QVERIFY(!window.isVisible());
        await(manager.show());
        QVERIFY(window.isVisible());

        await(manager.destroy());
        QVERIFY(!window.isVisible());
        // destroy takes the window down without the refused-close path, so no second close request
        // is emitted.
        QCOMPARE(closeRequests.size(), 1);
    }

    void showRestoresAMinimisedWindow()
    {
        FakeScreenInformation screens;
        QWindow window;
        QtWindowManager manager(&window, &screens);
        window.setWindowStates(Qt::WindowMinimized);
        // show followed by focus has to clear the minimised flag as well as make the window
        // visible.
        await(manager.show());
        await(manager.focus());
        QVERIFY(window.isVisible());
        QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
    }

    void dropTargetReportsDragsOfFilesOnly()
    {
        QWindow window;
        // The target watches the window's events; they are sent to the window directly, so no real
        // drag is involved.
        QtDropTarget target(&window);
        QSignalSpy entered(&target, &DropTarget::dragEntered);
        QSignalSpy exited(&target, &DropTarget::dragExited);
        QSignalSpy dropped(&target, &DropTarget::dropped);

        // A drag of web links is not taken.
        std::unique_ptr<QMimeData> links(filesData({QUrl("https://example.org/a")}));
        QDragEnterEvent linkEnter(QPoint(5, 5), Qt::CopyAction, links.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&window, &linkEnter);
        // A drag holding only web links is refused, so the leave that follows emits no dragExited
        // either: both counts stay at zero.
        QVERIFY(!linkEnter.isAccepted());
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&window, &leave);
        QCOMPARE(entered.size(), 0);
        QCOMPARE(exited.size(), 0);

        // The drag mixes a local file with a space in its name, a web link and a local folder; one
        // local path is enough for it to be taken.
        std::unique_ptr<QMimeData> files(
            filesData({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("https://example.org/x"),
                       QUrl::fromLocalFile("/tmp/folder")}));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(entered.size(), 1);
        QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, files.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&window, &move);
        QVERIFY(move.isAccepted());
        // Once an enter has been taken, a leave emits dragExited once.
        QCoreApplication::sendEvent(&window, &leave);
        QCOMPARE(exited.size(), 1);

        QCoreApplication::sendEvent(&window, &enter);
        QDropEvent drop(QPointF(6, 6), Qt::CopyAction, files.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&window, &drop);
        // A drop ends the drag without emitting dragExited, so that count stays at 1.
        QCOMPARE(exited.size(), 1);
        QCOMPARE(dropped.size(), 1);
        const auto items = dropped.first().first().value<QList<DroppedItem>>();
        // Every URL yields an item, in order; the web link gives an empty path instead of being
        // left out, and the second field is empty for all three.
        QCOMPARE(items, QList<DroppedItem>({{"/tmp/a b.txt", {}}, {"", {}}, {"/tmp/folder", {}}}));
    }

    void trayMenuFollowsTheEntriesItWasGiven()
    {
        QtSystemTray tray;
        QSignalSpy chosen(&tray, &SystemTray::menuEntryChosen);
        QStringList ran;
        // Builds a four-entry menu (kind, label, enabled flag, action) whose second label is the
        // only thing that varies, so two calls give menus of the same shape.
        auto menu = [&ran](const QString &second) {
            using Kind = TrayMenuEntry::Kind;
            return QList<TrayMenuEntry>{
                {Kind::normal, "Show", false, [&ran] { ran << "show"; }},
                {Kind::normal, second, true, [&ran, second] { ran << second; }},
                {Kind::separator, {}, false, {}},
                {Kind::normal, "Quit", true, [&ran] { ran << "quit"; }},
            };
        };
        await(tray.setMenu(menu("Pause")));
        QList<QAction *> actions = tray.menu().actions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions[1]->text(), QStringLiteral("Pause"));
        // "Show" was given false, so it is disabled; the separator entry becomes a separator
        // action.
        QVERIFY(!actions[0]->isEnabled());
        QVERIFY(actions[1]->isEnabled());
        QVERIFY(actions[2]->isSeparator());

        // A menu of the same shape keeps the open menu's actions and relabels them.
        await(tray.setMenu(menu("Resume")));
        // The same action pointers come back, so a menu that is already open is not torn down.
        QCOMPARE(tray.menu().actions(), actions);
        QCOMPARE(actions[1]->text(), QStringLiteral("Resume"));

        actions[1]->trigger();
        QCOMPARE(chosen.size(), 1);
        // Triggering emits menuEntryChosen with the entry, and the test runs its action; it
        // records "Resume", so the relabelled action carries the newest entry's callback and not
        // the first menu's.
        chosen.first().first().value<TrayMenuEntry>().action();
        QCOMPARE(ran, QStringList({"Resume"}));

        // Another shape is built anew.
        await(tray.setMenu({{TrayMenuEntry::Kind::normal, "Only", true, {}}}));
        QCOMPARE(tray.menu().actions().size(), 1);
        QCOMPARE(tray.menu().actions().first()->text(), QStringLiteral("Only"));
    }

#ifdef Q_OS_MACOS
    void templateIconKeepsOnlyTheShape()
    {
        QTemporaryDir folder;
        const QString iconPath = folder.filePath(QStringLiteral("icon.png"));
        // A 16 by 16 transparent image with a red square from (4, 4) to (12, 12).
        QImage drawn(16, 16, QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        QPainter(&drawn).fillRect(4, 4, 8, 8, Qt::red);
        QVERIFY(drawn.save(iconPath));

        QtSystemTray tray;
        // The arguments are the path, a true flag and 18; the resulting icon is a mask whose first
        // size is 18 by 18.
        await(tray.setIcon({iconPath, true, 18}));
        const QIcon icon = tray.trayIcon().icon();
        QVERIFY(!icon.isNull());
        QVERIFY(icon.isMask());
        QCOMPARE(icon.availableSizes().value(0), QSize(18, 18));
        bool failed = false;
        // A resource that cannot be loaded makes setIcon throw std::runtime_error, which the
        // coroutine catches and records.
        await([&]() -> QCoro::Task<> {
            try {
                co_await tray.setIcon({QStringLiteral(":/missing.png"), true, 18});
            } catch (const std::runtime_error &) {
                failed = true;
            }
        }());
        QVERIFY(failed);
    }
#else
    // A glyph in the text colour all but vanishes on a dark panel: the panel gets the
    // application's colour icon, sharp at each size it may ask for.
    void trayShowsTheColourApplicationIcon()
    {
        QtSystemTray tray;
        // The same flag as the macOS test, but here the result is a colour icon, not a mask.
        await(tray.setIcon({QStringLiteral(":/tovaro/assets/app_icon_16.png"), true, 18}));
        const QIcon icon = tray.trayIcon().icon();
        QVERIFY(!icon.isMask());
        // Each of these sizes must be present as its own pixmap rather than scaled when asked for.
        for (const int size : {16, 24, 32, 48, 64})
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                     qPrintable(QString::number(size)));
        // The sampled pixel of the 16-pixel image is fully opaque and has saturation above 100 on
        // the 0–255 scale, so it is coloured rather than grey.
        const QColor centreLeft = icon.pixmap(16, 16).toImage().pixelColor(2, 8);
        QCOMPARE(centreLeft.alpha(), 255);
        QVERIFY2(centreLeft.hsvSaturation() > 100, qPrintable(centreLeft.name()));
        // The menu belongs to the icon, so panels that draw menus themselves show it.
        QCOMPARE(tray.trayIcon().contextMenu(), &tray.menu());
    }
#endif
};

QTEST_MAIN(TestPlatformFacilities)
#include "tst_platform_facilities.moc"
