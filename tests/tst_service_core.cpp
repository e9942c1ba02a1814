// The service's life: construction, start, stop and toggle with their notifications, the
// device identifier file, the display name, the inbox folder and how a failed start looks.
#include "services/uuid.h"
#include "support/log_capture.h"
#include "support/test_files.h"
#include "support/test_service.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <stdexcept>

namespace {

// Matches only the lowercase canonical form of a version-4 random identifier: the third group must
// start with 4 and the fourth with 8, 9, a or b, so uppercase hex or a missing dash fails.
bool isUuid(const QString &text)
{
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return form.match(text).hasMatch();
}

// Yields the whole contents, or an empty array when the file cannot be opened, so a missing file
// compares the same as an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// init builds a fresh harness and cleanup drops it, so listeners, notification counts and folders
// never carry over from one test to the next.
class TestServiceCore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_test;

    NearbyTransferService &service() { return m_test->service; }
    // The identifier file lives under the fake folders' root; deviceId writes it before a start
    // and reads it back afterwards.
    QString deviceIdFile() const
    {
        return m_test->folders.path(QStringLiteral("support/Tovaro/device_id"));
    }

private slots:
    void init() { m_test = std::make_unique<TestService>(); }
    void cleanup() { m_test.reset(); }

    // Two successive calls must differ, which catches a fixed or cached value.
    void uuidsAreRandomVersionFour()
    {
        const QString first = newUuid();
        QVERIFY2(isUuid(first), qPrintable(first));
        QVERIFY(newUuid() != first);
    }

    // Building the service alone does no work. The host name stays untrimmed, there is no
    // identifier, inbox or port yet, and the support folder is not created; trimming and the
    // fallback name come only with start.
    void newServiceDoesNothingYet()
    {
        // Drops the harness so the service built here is the only one alive.
        m_test.reset();
        FakeStandardFolders folders;
        folders.setHostName(QStringLiteral("  studio  "));
        NearbyTransferService service(ServiceDependencies{&folders});
        QCOMPARE(service.statusText(), QStringLiteral("Starting"));
        QCOMPARE(service.running(), false);
        QCOMPARE(service.displayName(), QStringLiteral("  studio  "));
        QCOMPARE(service.deviceId(), QString());
        QCOMPARE(service.inboxPath(), QString());
        QCOMPARE(service.transferPort(), 0);
        QVERIFY(service.peers().isEmpty());
        QCOMPARE(service.beaconTargets(),
                 (QList<QHostAddress>{QHostAddress(QStringLiteral("239.72.78.70")),
                                      QHostAddress(QStringLiteral("255.255.255.255"))}));
        QVERIFY(!QDir(folders.root()).exists(QStringLiteral("support")));
    }

    void startStopAndToggle()
    {
        // A start announces twice: once on entering Starting and once on reaching Ready.
        await(service().start());
        QCOMPARE(service().statusText(), QStringLiteral("Ready"));
        QVERIFY(service().running());
        QVERIFY(service().transferPort() > 0);
        QCOMPARE(m_test->notifications, 2);

        await(service().start()); // already running: nothing happens
        QCOMPARE(m_test->notifications, 2);

        const QString inbox = service().inboxPath();
        await(service().stop());
        QCOMPARE(service().statusText(), QStringLiteral("Paused"));
        QVERIFY(!service().running());
        QCOMPARE(service().transferPort(), 0);
        // A stop releases the port but keeps the inbox path that start worked out.
        QCOMPARE(service().inboxPath(), inbox);
        QCOMPARE(m_test->notifications, 3);

        // A toggle from paused is a start, so it adds two announcements (3 to 5). From running it
        // is a stop, adding one (6), and disposing adds a seventh.
        await(service().toggle());
        QVERIFY(service().running());
        QCOMPARE(m_test->notifications, 5);
        await(service().toggle());
        QCOMPARE(service().statusText(), QStringLiteral("Paused"));
        QCOMPARE(m_test->notifications, 6);
        await(service().disposeService());
        QCOMPARE(m_test->notifications, 7);
    }

    // Stopping a service that never started still moves it to Paused, and it announces on each
    // call even when it is already paused.
    void stopBeforeAnyStart()
    {
        await(service().stop());
        QCOMPARE(service().statusText(), QStringLiteral("Paused"));
        QCOMPARE(m_test->notifications, 1);
        await(service().stop());
        QCOMPARE(m_test->notifications, 2);
    }

    void startDuringStartIsIgnored()
    {
        // A listener that reacts to "Starting" by starting again must not run a second start.
        service().addListener([this] {
            // This runs while the first start is still under way. The nested start must return
            // without announcing, so the count stays at the two of a single start.
            if (service().statusText() == u"Starting")
                service().start();
        });
        await(service().start());
        QCOMPARE(service().statusText(), QStringLiteral("Ready"));
        QCOMPARE(m_test->notifications, 2);
    }

    // A throwing listener must end the start with an error status rather than leave it in
    // Starting. Otherwise the later start would be refused as one already under way.
    void listenerThatThrowsOnStartingDoesNotLeaveTheServiceStarting()
    {
        bool thrown = false;
        const auto id = service().addListener([&] {
            // The flag limits the throw to the first Starting announcement.
            if (!thrown && service().statusText() == u"Starting") {
                thrown = true;
                throw std::runtime_error("listener broke");
            }
        });
        await(service().start());
        QVERIFY(!service().running());
        // The exception's message becomes the status after the "Discovery error: " prefix.
        QCOMPARE(service().statusText(), QStringLiteral("Discovery error: listener broke"));

        service().removeListener(id);
        await(service().start()); // not stuck in a start that never ended
        QVERIFY(service().running());
    }

    // The first listener removes the second during the same announcement, and the removed one must
    // not be called for it.
    void listenerRemovedDuringNotificationIsNotCalled()
    {
        int later = 0;
        NearbyTransferService::ListenerId laterId = 0;
        const auto first = service().addListener([&] { service().removeListener(laterId); });
        laterId = service().addListener([&] { ++later; });
        await(service().stop());
        QCOMPARE(later, 0);
        // The harness's own count still rises by one, so removing one listener does not disturb
        // the others.
        QCOMPARE(m_test->notifications, 1);

        service().removeListener(first);
        await(service().stop());
        QCOMPARE(m_test->notifications, 2);
    }

    // Each row sets what the identifier file holds before start. The identifier is the content
    // with surrounding blanks trimmed and inner blanks kept ("abc 123"). Empty, blank-only or
    // missing files get a new identifier.
    void deviceId_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected"); // empty: a new identifier is made
        QTest::newRow("kept") << true << QByteArray("abc-123") << "abc-123";
        QTest::newRow("line break after") << true << QByteArray("abc-123\n") << "abc-123";
        QTest::newRow("blanks around") << true << QByteArray(" \tabc 123\r\n") << "abc 123";
        QTest::newRow("empty") << true << QByteArray() << QString();
        QTest::newRow("blank") << true << QByteArray(" \n\t ") << QString();
        QTest::newRow("missing") << false << QByteArray() << QString();
    }
    void deviceId()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        if (exists)
            writeTestFile(deviceIdFile(), content);
        await(service().start());
        // A new identifier is written back with nothing after it. A kept one leaves the file byte
        // for byte as it was, line breaks and blanks included.
        if (expected.isEmpty()) {
            QVERIFY(isUuid(service().deviceId()));
            QCOMPARE(readFile(deviceIdFile()), service().deviceId().toUtf8());
        } else {
            QCOMPARE(service().deviceId(), expected);
            QCOMPARE(readFile(deviceIdFile()), content);
        }

        // A stop and a later start must reuse the same identifier rather than make another.
        const QString first = service().deviceId();
        await(service().stop());
        await(service().start());
        QCOMPARE(service().deviceId(), first);
    }

    // The host name is trimmed, and an empty, blank or exactly "localhost" result gives "Tovaro
    // Desktop". The match is case-sensitive, so "LocalHost" is kept as it is.
    void displayName_data()
    {
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("plain") << "studio"
                               << "studio";
        QTest::newRow("blanks around") << " \tstudio mac \n"
                                       << "studio mac";
        QTest::newRow("localhost") << "localhost"
                                   << "Tovaro Desktop";
        QTest::newRow("localhost with blanks") << " localhost "
                                               << "Tovaro Desktop";
        QTest::newRow("other case") << "LocalHost"
                                    << "LocalHost";
        QTest::newRow("empty") << ""
                               << "Tovaro Desktop";
        QTest::newRow("blank") << "   "
                               << "Tovaro Desktop";
    }
    // Builds its own service, since the host name must be set on the folders before the service is
    // constructed.
    void displayName()
    {
        QFETCH(QString, hostName);
        QFETCH(QString, displayName);
        m_test.reset();
        FakeStandardFolders folders;
        folders.setHostName(hostName);
        NearbyTransferService service(ServiceDependencies{&folders});
        await(service.start());
        QCOMPARE(service.displayName(), displayName);
    }

    // The inbox is a Tovaro folder inside Downloads, or inside Documents when no Downloads folder
    // is available.
    void inbox_data()
    {
        QTest::addColumn<bool>("downloads");
        QTest::addColumn<QString>("inbox");
        QTest::newRow("in Downloads") << true << "Downloads/Tovaro";
        QTest::newRow("in Documents without Downloads") << false << "Documents/Tovaro";
    }
    void inbox()
    {
        QFETCH(bool, downloads);
        QFETCH(QString, inbox);
        if (!downloads)
            m_test->folders.setDownloadsFolder(std::nullopt);
        // Before any start there is no inbox, so revealing it starts no program.
        await(service().revealInbox());
        QVERIFY(m_test->startedPrograms.isEmpty()); // nothing to reveal before a start

        await(service().start());
        const QString expected = m_test->folders.path(inbox);
        QCOMPARE(service().inboxPath(), expected);
        // Start creates the inbox folder as well as choosing its path.
        QVERIFY(QFileInfo(expected).isDir());

        await(service().revealInbox());
        // Revealing runs xdg-open with the inbox path as its only argument.
        QCOMPARE(m_test->startedPrograms, (QList<QStringList>{{"xdg-open", expected}}));
    }

    // Each row makes one cause of a failed start and gives the status it must produce. The %1 of
    // the blocked row is filled with the path the test builds.
    void failedStart_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("status");
        QTest::newRow("no support folder") << "support"
                                           << "Discovery error: the application "
                                              "support folder is unavailable";
        // A plain file sits where a parent folder should be, so creating the Tovaro folder beneath
        // it must fail.
        QTest::newRow("support folder blocked")
            << "support blocked"
            << "Discovery error: could not create the folder %1";
        QTest::newRow("no Documents folder")
            << "documents"
            << "Discovery error: the Documents folder is unavailable";
        // Port 47872 is the one the status names for discovery. The test holds it itself
        // beforehand, so the service's bind fails with the socket's own error text.
        QTest::newRow("discovery port taken")
            << "port"
            << "Discovery error: could not bind UDP port 47872: Address already in use";
    }
    void failedStart()
    {
        QFETCH(QString, problem);
        QFETCH(QString, status);
        const QString blocked = m_test->folders.path(QStringLiteral("file"));
        // Declared outside the branch so it keeps the port until it is closed after the failed
        // start.
        QUdpSocket taken;
        if (problem == u"support")
            m_test->folders.setApplicationSupportFolder(std::nullopt);
        if (problem == u"support blocked") {
            writeTestFile(blocked, "x");
            m_test->folders.setApplicationSupportFolder(blocked + QStringLiteral("/Tovaro"));
            status = status.arg(blocked + QStringLiteral("/Tovaro"));
        }
        if (problem == u"documents")
            m_test->folders.setDocumentsFolder(std::nullopt);
        if (problem == u"port")
            QVERIFY(taken.bind(QHostAddress::AnyIPv4, 47872, QUdpSocket::DontShareAddress));

        LogCapture log;
        await(service().start());
        QCOMPARE(service().statusText(), status);
        QVERIFY(!service().running());
        QCOMPARE(service().transferPort(), 0);
        // A failed start still announces exactly twice: Starting, then the error status.
        QCOMPARE(m_test->notifications, 2);
        // Strips the prefix to get the bare cause, which the log line must repeat after "Tovaro:
        // start failed: ".
        const QString failure = status.mid(QStringLiteral("Discovery error: ").size());
        const qsizetype at =
            log.lines().indexOf(QStringLiteral("Tovaro: start failed: ") + failure);
        QVERIFY(at >= 0);
        QVERIFY(at + 1 < log.lines().size()); // the trace follows on the next line

        // Once the cause is gone, toggling retries.
        m_test->folders.setApplicationSupportFolder(
            m_test->folders.path(QStringLiteral("support/Tovaro")));
        // Restores every cause at once, whichever row ran, including the port freed on the next
        // line.
        m_test->folders.setDocumentsFolder(m_test->folders.path(QStringLiteral("Documents")));
        taken.close();
        // From the failed, non-running state a toggle is a start, so it must reach Ready.
        await(service().toggle());
        QCOMPARE(service().statusText(), QStringLiteral("Ready"));
    }

    // A listener that throws once running is true makes the start fail after discovery is already
    // bound. The service must still release the socket on that path.
    void failureAfterDiscoveryStartedReleasesThePort()
    {
        service().addListener([this] {
            if (service().running())
                throw std::runtime_error("listener broke");
        });
        await(service().start());
        QCOMPARE(service().statusText(), QStringLiteral("Discovery error: listener broke"));
        QVERIFY(!service().running());
        QCOMPARE(service().transferPort(), 0);
        QUdpSocket socket;
        // An exclusive bind succeeds only if the service let go of port 47872.
        QVERIFY(socket.bind(QHostAddress::AnyIPv4, 47872, QUdpSocket::DontShareAddress));
    }
};

QTEST_GUILESS_MAIN(TestServiceCore)
#include "tst_service_core.moc"
