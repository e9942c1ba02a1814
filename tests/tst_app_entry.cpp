// The application's entry over fake facilities: the order of its requests, the window options
// it asks for, and the root it leaves in the window, following the service it started.
#include "app_entry.h"
#include "facilities/facility_registry.h"
#include "services/nearby_transfer_service.h"
#include "support/fake_drop_target.h"
#include "support/fake_file_open_dialog.h"
#include "support/fake_screen_information.h"
#include "support/fake_security_scoped_access.h"
#include "support/fake_standard_folders.h"
#include "support/fake_system_tray.h"
#include "support/fake_window_manager.h"
#include "support/test_service.h"
#include "ui/tovaro_app.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>

namespace {

// Shows in the log when the service is made: its constructor reads the host name.
class LoggingFolders : public FakeStandardFolders
{
public:
    explicit LoggingFolders(QStringList *log) : m_log(log) {}
    QString hostName() const override
    {
        m_log->append(QStringLiteral("folders.hostName"));
        return FakeStandardFolders::hostName();
    }

private:
    QStringList *m_log;
};

} // namespace

class TestAppEntry : public QObject
{
    Q_OBJECT

private:
    QStringList m_log;
    std::unique_ptr<FacilityRegistry> m_facilities;
    FakeSystemTray *m_tray = nullptr;
    FakeWindowManager *m_windows = nullptr;
    std::unique_ptr<QQuickView> m_view;

    // Whether both requests were made, first before second. A request that never came fails
    // the check: an ordering cannot hold of a step that did not happen.
    bool inOrder(const QString &first, const QString &second) const
    {
        const qsizetype firstAt = m_log.indexOf(first);
        const qsizetype secondAt = m_log.indexOf(second);
        if (firstAt < 0 || secondAt < 0) {
            qWarning() << "not requested:" << (firstAt < 0 ? first : second) << "in" << m_log;
            return false;
        }
        return firstAt < secondAt;
    }

    TovaroApp *root() const { return m_view->findChild<TovaroApp *>(); }

    void runEntry()
    {
        await(runApp(*m_facilities, *m_view));
        QVERIFY(root() != nullptr);
        QTRY_VERIFY(m_log.contains(QStringLiteral("tray.setMenu done")));
    }

private slots:
    void init()
    {
        m_log.clear();
        m_facilities = std::make_unique<FacilityRegistry>();
        m_view = std::make_unique<QQuickView>();
        auto tray = std::make_unique<FakeSystemTray>(&m_log);
        auto windows = std::make_unique<FakeWindowManager>(&m_log);
        m_tray = tray.get();
        m_windows = windows.get();
        m_facilities->add<DropTarget>(FacilityNames::dropTarget,
                                      std::make_unique<FakeDropTarget>());
        m_facilities->add<SecurityScopedAccess>(FacilityNames::dropTarget,
                                                std::make_unique<FakeSecurityScopedAccess>());
        m_facilities->add<FileOpenDialog>(FacilityNames::fileOpenDialog,
                                          std::make_unique<FakeFileOpenDialog>());
        m_facilities->add<StandardFolders>(FacilityNames::standardFolders,
                                           std::make_unique<LoggingFolders>(&m_log));
        m_facilities->add<ScreenInformation>(FacilityNames::screenInformation,
                                             std::make_unique<FakeScreenInformation>());
        m_facilities->add<SystemTray>(FacilityNames::systemTray, std::move(tray));
        m_facilities->add<WindowManager>(FacilityNames::windowManagement, std::move(windows));
    }

    void cleanup()
    {
        QPointer<NearbyTransferService> service = root() ? &root()->service() : nullptr;
        m_view.reset();
        if (service) {
            QTRY_VERIFY(!service->running());
            delete service;
        }
        m_facilities.reset();
    }

    void requestsComeInStartUpOrder()
    {
        runEntry();
        QCOMPARE(m_log.mid(0, 2), QStringList({"window.initialise", "window.initialise done"}));
        // The service is made once the window facility is up, before the window is readied.
        QVERIFY(inOrder("window.initialise done", "folders.hostName"));
        QVERIFY(inOrder("folders.hostName", "window.readyToShow"));
        // Shown and focused from the ready step's completion, one after the other.
        QVERIFY(inOrder("window.readyToShow", "window.show"));
        QVERIFY(inOrder("window.show done", "window.focus"));
        // The root starts once the window is ready.
        QVERIFY(inOrder("window.readyToShow done", "window.setClosePrevention(on)"));
        QVERIFY(inOrder("window.readyToShow done", "tray.setIcon"));
        QVERIFY(inOrder("tray.setIcon done", "tray.setToolTip"));
        QVERIFY(inOrder("tray.setToolTip done", "tray.setMenu"));

        QVERIFY(m_windows->options.has_value());
        QCOMPARE(m_windows->options->size, QSize(1040, 680));
        QCOMPARE(m_windows->options->minimumSize, QSize(820, 560));
        QCOMPARE(m_windows->options->title, QStringLiteral("Tovaro"));
        QTRY_VERIFY(m_windows->focused);
        QVERIFY(m_windows->closePrevention);
    }

    void theTrayFollowsTheServiceTheEntryStarted()
    {
        runEntry();
        NearbyTransferService &service = root()->service();
        QTRY_VERIFY(service.running());
        QTRY_COMPARE(m_tray->labels().value(1), QStringLiteral("Pause Discovery"));
        QCOMPARE(service.statusText(), QStringLiteral("Ready"));
    }

    void theHomeScreenFillsTheWindow()
    {
        runEntry();
        m_view->resize(900, 600);
        QTRY_COMPARE(root()->homeItem().size(), QSizeF(900, 600));
        QCOMPARE(root()->homeItem().window(), m_view.get());
    }

    void removingTheRootDisposesOfTheService()
    {
        runEntry();
        NearbyTransferService &service = root()->service();
        QTRY_VERIFY(service.running());
        delete root();
        QTRY_VERIFY(!service.running());
        delete &service;
    }
};

QTEST_MAIN(TestAppEntry)
#include "tst_app_entry.moc"
