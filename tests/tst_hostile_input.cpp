// One running instance on loopback against hostile peers: names that try to leave the inbox,
// heads that never end, clients that drip or sit idle, bodies that lie about their length,
// and datagrams of every shape at the discovery port. After each, the instance must still
// discover, receive and send, nothing may lie outside its inbox, and every file in the inbox
// must be a complete reception with its entry.
#include "http/http_server.h"
#include "services/reception.h"
#include "support/datagrams.h"
#include "support/descriptors.h"
#include "support/http_test_client.h"
#include "support/log_capture.h"
#include "support/test_service.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>

#include <QCoroAbstractSocket>
#include <QCoroTimer>

#include <sys/socket.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

QByteArray beacon(const QString &id, qint64 port)
{
    return QStringLiteral("{\"protocol\":\"tovaro-v1\",\"id\":\"%1\",\"name\":\"Checker\","
                          "\"platform\":\"macos\",\"transferPort\":%2}")
        .arg(id)
        .arg(port)
        .toUtf8();
}

QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

} // namespace

class TestHostileInput : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_test;
    quint16 m_port = 0;
    int m_checks = 0;

    NearbyTransferService &service() { return m_test->service; }
    QString inbox() const { return m_test->inbox(); }
    QStringList inboxFiles() const { return m_test->inboxFiles(); }
    HttpAnswer send(const QByteArray &request) { return await(exchangeRaw(m_port, request)); }
    std::optional<NearbyPeer> peer(const QString &id)
    {
        for (const auto &peer : service().peers())
            if (peer.id() == id)
                return peer;
        return std::nullopt;
    }
    std::unique_ptr<QTcpSocket> connectSocket()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, m_port);
        return socket;
    }

    // Everything under the fixture's root is the device_id file or a file in the inbox, and
    // every file in the inbox is a complete reception that has its entry.
    void verifyNothingStray()
    {
        const QString root = m_test->folders.root();
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            const bool inInbox = file.absolutePath() == QFileInfo(inbox()).absoluteFilePath();
            const bool deviceId = file.fileName() == u"device_id";
            QVERIFY2(inInbox || deviceId, qPrintable(file.filePath()));
        }
        QMap<QString, qint64> received;
        for (const auto &record : service().activity())
            if (record.direction() == TransferDirection::incoming)
                received.insert(record.fileName(), record.bytes().value_or(-1));
        for (const auto &name : inboxFiles()) {
            QVERIFY2(received.contains(name), qPrintable("no entry for " + name));
            QCOMPARE(QFileInfo(QDir(inbox()).filePath(name)).size(), received.value(name));
        }
    }

    // No file under the fixture's root lies outside the inbox's tree but the device_id file.
    void verifyAllInsideInbox()
    {
        const QString inboxPrefix = QFileInfo(inbox()).absoluteFilePath() + u'/';
        QDirIterator it(m_test->folders.root(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            QVERIFY2(file.absoluteFilePath().startsWith(inboxPrefix) ||
                         file.fileName() == u"device_id",
                     qPrintable(file.filePath()));
        }
    }

    // Discovers a peer by its beacon, receives a file and sends one to that peer, which is
    // this very instance.
    void verifyStillWorks()
    {
        const QString id = QStringLiteral("checker-%1").arg(++m_checks);
        sendLoopbackDatagram(beacon(id, m_port));
        QTRY_VERIFY(peer(id));

        const auto answer =
            send(transferRequest("check", encodeHeaderText(QStringLiteral("check.txt"))));
        QCOMPARE(answer.status, 200);

        QTemporaryDir outbox;
        const QString path = QDir(outbox.path()).filePath(QStringLiteral("outgoing.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("outgoing");
        file.close();
        await(service().sendFiles(*peer(id), {path}));
        const auto sent = service().activity().value(1);
        QCOMPARE(sent.direction(), TransferDirection::outgoing);
        QCOMPARE(sent.status(), TransferStatus::sent);
        verifyNothingStray();
    }

private slots:
    // Looking up the system's proxy opens files of its own, on another thread, and would take
    // the one descriptor that the descriptor tests hand back for the server.
    void initTestCase() { QNetworkProxyFactory::setUseSystemConfiguration(false); }
    void init()
    {
        m_test = std::make_unique<TestService>();
        await(service().start());
        QVERIFY(service().running());
        m_port = quint16(service().transferPort());
    }
    void cleanup() { m_test.reset(); }

    // Every hostile name is stored inside the inbox under one name, twice over.
    void hostileNamesStayInTheInbox_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("stored"); // the first and the second reception
        const QString stamp =
            QStringLiteral("Tovaro-%1").arg(ManualClock().now().toMSecsSinceEpoch());
        const QStringList stamped{stamp, stamp + " (1)"};
        QTest::newRow("dot dot") << QStringLiteral("..") << stamped;
        QTest::newRow("dot") << QStringLiteral(".") << stamped;
        QTest::newRow("dot dot in blanks") << QStringLiteral("  ..  ") << stamped;
        QTest::newRow("parent then name")
            << QStringLiteral("../x") << QStringList{".._x", ". (1)._x"};
        QTest::newRow("deep parent")
            << QStringLiteral("../../../etc/passwd")
            << QStringList{".._.._.._etc_passwd", ".._.._. (1)._etc_passwd"};
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd")
                                  << QStringList{"_etc_passwd", "_etc_passwd (1)"};
        QTest::newRow("root") << QStringLiteral("/") << QStringList{"_", "_ (1)"};
        QTest::newRow("windows path")
            << QStringLiteral("C:\\Windows\\win.ini")
            << QStringList{"C__Windows_win.ini", "C__Windows_win (1).ini"};
        QTest::newRow("only dots") << QStringLiteral("...") << QStringList{"...", ".. (1)."};
        QTest::newRow("dots and blanks")
            << QStringLiteral(" . . ") << QStringList{". .", ".  (1)."};
        QTest::newRow("NUL inside")
            << QString::fromUtf8("evil\0.txt", 9) << QStringList{"evil_.txt", "evil_ (1).txt"};
        QTest::newRow("only NUL") << QString(QChar(u'\0')) << QStringList{"_", "_ (1)"};
        const QString controls = QStringLiteral("a\u0001\u001b[31m\nb\u007f.txt");
        QTest::newRow("control characters")
            << controls
            << QStringList{controls, QStringLiteral("a\u0001\u001b[31m\nb\u007f (1).txt")};
        const QString rtl = QStringLiteral("report\u202Etxt.exe");
        QTest::newRow("right-to-left override")
            << rtl << QStringList{rtl, QStringLiteral("report\u202Etxt (1).exe")};
        QTest::newRow("300 bytes") << QStringLiteral("a").repeated(296) + ".txt"
                                   << QStringList{QStringLiteral("a").repeated(251) + ".txt",
                                                  QStringLiteral("a").repeated(247) + " (1).txt"};
        QTest::newRow("300 bytes of three-byte characters")
            << QStringLiteral("履").repeated(100) + ".txt"
            << QStringList{QStringLiteral("履").repeated(83) + ".txt",
                           QStringLiteral("履").repeated(82) + " (1).txt"};
        QTest::newRow("300 bytes of four-byte characters")
            << QStringLiteral("😀").repeated(75) + ".txt"
            << QStringList{QStringLiteral("😀").repeated(62) + ".txt",
                           QStringLiteral("😀").repeated(61) + " (1).txt"};
        QTest::newRow("long extension")
            << "x." + QStringLiteral("e").repeated(298)
            << QStringList{"x." + QStringLiteral("e").repeated(253),
                           "x." + QStringLiteral("e").repeated(249) + " (1)"};
    }
    void hostileNamesStayInTheInbox()
    {
        QFETCH(QString, sent);
        QFETCH(QStringList, stored);
        QStringList recorded;
        for (int i = 0; i < 2; ++i) {
            const auto answer = send(transferRequest("content", encodeHeaderText(sent)));
            QCOMPARE(answer.status, 200);
            recorded.append(service().activity().first().fileName());
        }
        QCOMPARE(recorded, stored);
        QStringList sorted = stored;
        sorted.sort();
        QStringList files = inboxFiles();
        files.sort();
        QCOMPARE(files, sorted);
        verifyStillWorks();
    }

    // A file of a folder: the path it asks for is refused when it could leave the inbox or
    // exceeds the bounds, and stored under its folders otherwise; never anything outside.
    void hostileRelativePathsStayInTheInbox_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QByteArray>("folderId"); // empty: none sent
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("stored"); // inside the inbox, when stored

        QTest::newRow("parent") << "../x" << QByteArray() << 400 << QString();
        QTest::newRow("absolute") << "/etc/x" << QByteArray() << 400 << QString();
        QTest::newRow("back out of a folder") << "a/../../x" << QByteArray() << 400 << QString();
        QTest::newRow("dot") << "a/./x" << QByteArray() << 400 << QString();
        QTest::newRow("dot dot last") << "a/.." << QByteArray() << 400 << QString();
        QTest::newRow("empty component") << "a//x" << QByteArray() << 400 << QString();
        QTest::newRow("empty") << "" << QByteArray() << 400 << QString();
        QTest::newRow("backslash parent") << "a\\..\\..\\x" << QByteArray() << 400 << QString();
        QTest::newRow("too deep") << QStringLiteral("d/").repeated(40) + "x" << QByteArray() << 400
                                  << QString();
        QTest::newRow("too long") << (QStringLiteral("n").repeated(200) + "/").repeated(25) + "x"
                                  << QByteArray() << 400 << QString();
        QTest::newRow("folder id not a token")
            << "a/x" << QByteArray("../evil") << 400 << QString();
        QTest::newRow("folder id too long") << "a/x" << QByteArray(65, 'a') << 400 << QString();
        QTest::newRow("nested") << "a/b/x.txt" << QByteArray() << 200 << "a/b/x.txt";
        QTest::newRow("special characters made safe")
            << "a:b/c*d/x" << QByteArray() << 200 << "a_b/c_d/x";
        QTest::newRow("deepest allowed") << QStringLiteral("d/").repeated(32) + "x" << QByteArray()
                                         << 200 << QStringLiteral("d/").repeated(32) + "x";
        QTest::newRow("with a folder id") << "a/x" << QByteArray("Ab-9_z") << 200 << "a/x";
    }
    void hostileRelativePathsStayInTheInbox()
    {
        QFETCH(QString, relativePath);
        QFETCH(QByteArray, folderId);
        QFETCH(int, status);
        QFETCH(QString, stored);
        QList<std::pair<QByteArray, QByteArray>> more{
            {"x-tovaro-relative-path", encodeHeaderText(relativePath)}};
        if (!folderId.isEmpty())
            more.append({"x-tovaro-folder-id", folderId});
        const auto answer = send(
            transferRequest("content", encodeHeaderText(QStringLiteral("x")), std::nullopt, more));
        QCOMPARE(answer.status, status);
        if (!stored.isEmpty()) {
            QFile file(QDir(inbox()).filePath(stored));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(stored));
            QCOMPARE(file.readAll(), QByteArray("content"));
        } else {
            QVERIFY(!answer.body.isEmpty());
            QCOMPARE(QDir(inbox()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList());
        }
        verifyAllInsideInbox();
    }

    // A link planted in the inbox where a folder is expected is never written through: without
    // a folder id the file fails, with one the folder goes to the next free name.
    void plantedLinksAreNotFollowed_data()
    {
        QTest::addColumn<QString>("link");         // inside the inbox, to the outside folder
        QTest::addColumn<QString>("relativePath"); // asked for
        QTest::addColumn<QByteArray>("folderId");
        QTest::addColumn<QString>("stored"); // where the file went; empty: it failed
        QTest::addColumn<bool>("unnamed");   // files made unnamed first, else named at once

        for (const bool unnamed : {true, false}) {
            const QString way = unnamed ? QString() : QStringLiteral(", named file");
            QTest::addRow("top folder%s", qPrintable(way))
                << "album"
                << "album/x.txt" << QByteArray() << QString() << unnamed;
            QTest::addRow("top folder of a sent folder%s", qPrintable(way))
                << "album"
                << "album/x.txt" << QByteArray("f1") << "album (1)/x.txt" << unnamed;
            QTest::addRow("inner folder%s", qPrintable(way))
                << "album/sub"
                << "album/sub/x.txt" << QByteArray("f1") << QString() << unnamed;
            QTest::addRow("the file's own name%s", qPrintable(way))
                << "album/x.txt"
                << "album/x.txt" << QByteArray("f1") << "album/x (1).txt" << unnamed;
        }
    }
    void plantedLinksAreNotFollowed()
    {
        QFETCH(QString, link);
        QFETCH(QString, relativePath);
        QFETCH(QByteArray, folderId);
        QFETCH(QString, stored);
        QFETCH(bool, unnamed);
        Reception::setUnnamedFilesEnabled(unnamed);
        const auto restore = qScopeGuard([] { Reception::setUnnamedFilesEnabled(true); });
        QTemporaryDir outside;
        // An inner link is planted after a first file of the folder made its top folder.
        if (link.contains(u'/')) {
            const QList<std::pair<QByteArray, QByteArray>> first{
                {"x-tovaro-relative-path", encodeHeaderText(QStringLiteral("album/first"))},
                {"x-tovaro-folder-id", folderId}};
            QCOMPARE(
                send(transferRequest("1", encodeHeaderText("first"), std::nullopt, first)).status,
                200);
        }
        QVERIFY(QFile::link(outside.path(), QDir(inbox()).filePath(link)));
        QList<std::pair<QByteArray, QByteArray>> more{
            {"x-tovaro-relative-path", encodeHeaderText(relativePath)}};
        if (!folderId.isEmpty())
            more.append({"x-tovaro-folder-id", folderId});
        LogCapture log;
        const auto answer =
            send(transferRequest("content", encodeHeaderText("x.txt"), std::nullopt, more));
        QCOMPARE(answer.status, stored.isEmpty() ? 500 : 200);
        if (stored.isEmpty()) {
            QCOMPARE(log.linesStartingWith(QStringLiteral("Tovaro: receiving")),
                     QStringList{QStringLiteral("Tovaro: receiving %1 from 127.0.0.1 failed: "
                                                "cannot store into %2: something other than a "
                                                "folder has that name in the inbox")
                                     .arg(relativePath, QFileInfo(link).fileName())});
        }
        if (!stored.isEmpty())
            QVERIFY(QFile::exists(QDir(inbox()).filePath(stored)));
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A head that grows without end is cut off at the limit with 431; so is one huge line.
    void endlessHeadsAreCutOff_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("repeat");
        QTest::newRow("endless header lines")
            << QByteArray("POST /transfer HTTP/1.1\r\n") << QByteArray("x-filler: abcdefgh\r\n");
        QTest::newRow("one endless value")
            << QByteArray("POST /transfer HTTP/1.1\r\nx-tovaro-file-name: ") << QByteArray("QUFB");
        QTest::newRow("endless request line") << QByteArray("GET /") << QByteArray("aaaaaaaa");
    }
    void endlessHeadsAreCutOff()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, repeat);
        auto socket = connectSocket();
        QVERIFY(await(qCoro(*socket).waitForConnected(5000)));
        // At most 4 MiB; the server stops it far sooner.
        const Flood flooded = await(
            flood(*socket, start, repeat.repeated(64 * 1024 / repeat.size()), 4 * 1024 * 1024));
        QVERIFY2(flooded.received.startsWith("HTTP/1.1 431 ") ||
                     flooded.received.startsWith("HTTP/1.1 400 "),
                 flooded.received.left(100));
        QVERIFY(flooded.closedByServer);
        QCOMPARE(inboxFiles(), QStringList());
        verifyStillWorks();
    }

    // A client that drips its request a byte a second holds up nobody, and still gets its file
    // stored in the end.
    void slowClientHoldsUpNobody()
    {
        const QByteArray request =
            transferRequest("abc", encodeHeaderText(QStringLiteral("slow.txt")));
        auto slow = connectSocket();
        QVERIFY(await(qCoro(*slow).waitForConnected(5000)));
        const qsizetype head = request.size() - 3;
        for (qsizetype i = 0; i < 3; ++i) {
            slow->write(request.mid(i, 1));
            await(pause(1s));
        }
        QCOMPARE(send(transferRequest("fast", encodeHeaderText(QStringLiteral("fast.txt")))).status,
                 200);
        slow->write(request.mid(3, head - 3));
        for (qsizetype i = head; i < request.size(); ++i) {
            await(pause(1s));
            slow->write(request.mid(i, 1));
        }
        QByteArray received;
        while (slow->state() == QAbstractSocket::ConnectedState && !received.contains("{\"ok\""))
            if (await(qCoro(*slow).waitForReadyRead(5000)))
                received += slow->readAll();
            else
                break;
        QVERIFY2(received.startsWith("HTTP/1.1 200 "), received);
        QFile stored(QDir(inbox()).filePath(QStringLiteral("slow.txt")));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), QByteArray("abc"));
        verifyStillWorks();
    }

    // Under a desktop's descriptor limit: idle connections from one address, half of them with
    // a started head, beyond the per-address cap are closed at once while other addresses are
    // served; then connections from several addresses use up every descriptor, so accepting
    // fails; once they close, the instance answers again within 2 s.
    void manyIdleConnections()
    {
        const DescriptorLimit limit(256);
        QVERIFY(limit.lowered());
        LogCapture log;
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // False when this process is out of descriptors.
        const auto open = [&](const QString &from) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(from));
            socket->connectToHost(QHostAddress::LocalHost, m_port);
            const bool opened = socket->state() != QAbstractSocket::UnconnectedState &&
                                await(qCoro(*socket).waitForConnected(2000));
            if (opened && idle.size() % 2 == 1)
                socket->write("POST /transfer HTTP/1.1\r\ncontent-length: 10\r\n");
            idle.push_back(std::move(socket));
            return opened;
        };
        const auto stillOpen = [&] {
            return std::count_if(idle.begin(), idle.end(), [](const auto &socket) {
                return socket->state() == QAbstractSocket::ConnectedState;
            });
        };

        for (int i = 0; i < 100; ++i)
            open(QStringLiteral("127.0.0.2"));
        QTRY_COMPARE(stillOpen(), HttpServer::Limits().maxConnectionsPerAddress);
        verifyStillWorks();

        SpareDescriptor spare;
        QVERIFY(spare.held());
        for (int i = 0; i < 200 && open(QStringLiteral("127.0.0.%1").arg(3 + i % 4)); ++i) {
        }
        // Whichever side ran out first, the server's next accept has no descriptor left.
        spare.release();
        open(QStringLiteral("127.0.0.7"));
        QTRY_VERIFY(!log.linesStartingWith(QStringLiteral("Tovaro: accept error")).isEmpty());

        for (auto &socket : idle)
            socket->abort();
        idle.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(send("GET /health HTTP/1.1\r\n\r\n").status, 200);
        QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
        verifyStillWorks();
    }

    // Bodies that do not match their content length: the surplus is not stored, a shortfall
    // stores nothing.
    void bodyLengthMismatch_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status"); // 0: no answer expected, the client hangs up
        QTest::addColumn<QByteArray>("stored");
        const QByteArray head = "POST /transfer HTTP/1.1\r\nx-tovaro-file-name: " +
                                encodeHeaderText(QStringLiteral("body.bin")) + "\r\n";
        QTest::newRow("longer") << head + "content-length: 5\r\n\r\n0123456789" << 200
                                << QByteArray("01234");
        QTest::newRow("shorter") << head + "content-length: 10\r\n\r\n01234" << 0 << QByteArray();
        QTest::newRow("far shorter")
            << head + "content-length: 1000000000000\r\n\r\n01234" << 0 << QByteArray();
        QTest::newRow("negative") << head + "content-length: -1\r\n\r\n01234" << 400
                                  << QByteArray();
        QTest::newRow("two lengths")
            << head + "content-length: 5\r\ncontent-length: 6\r\n\r\n012345" << 400 << QByteArray();
        QTest::newRow("bad chunk")
            << head + "transfer-encoding: chunked\r\n\r\n5\r\n01234\r\nzz\r\n"
            << 500 << QByteArray();
        QTest::newRow("chunked and cut")
            << head + "transfer-encoding: chunked\r\n\r\nff\r\n01234" << 0 << QByteArray();
        // A line the parser waits to see the end of, after a piece already stored.
        QTest::newRow("endless chunk line")
            << head + "transfer-encoding: chunked\r\n\r\n5\r\n01234\r\n1;" +
                   QByteArray(64 * 1024, 'x')
            << 400 << QByteArray();
        QTest::newRow("endless trailer")
            << head + "transfer-encoding: chunked\r\n\r\n5\r\n01234\r\n0\r\nx-trailer: " +
                   QByteArray(64 * 1024, 'x')
            << 400 << QByteArray();
    }
    void bodyLengthMismatch()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, stored);
        auto socket = connectSocket();
        QVERIFY(await(qCoro(*socket).waitForConnected(5000)));
        socket->write(request);
        QVERIFY(await(qCoro(*socket).waitForBytesWritten(5000)));
        if (status == 0) {
            // Done sending, as far as this client is concerned.
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        }
        QByteArray received;
        QElapsedTimer elapsed;
        elapsed.start();
        while (socket->state() == QAbstractSocket::ConnectedState && elapsed.elapsed() < 10000) {
            await(qCoro(*socket).waitForReadyRead(500));
            received += socket->readAll();
        }
        if (status != 0)
            QVERIFY2(received.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '), received);
        if (stored.isNull()) {
            QTRY_COMPARE(inboxFiles(), QStringList());
        } else {
            QFile file(QDir(inbox()).filePath(QStringLiteral("body.bin")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), stored);
        }
        verifyStillWorks();
    }

    // Garbage, oversized datagrams and beacons with every JSON type in every member: none
    // makes a peer without a port, and a good beacon after them is still heard.
    void hostileDatagrams()
    {
        QByteArrayList payloads{
            QByteArray(),
            QByteArray("\xff\xfe\x00garbage", 10),
            QByteArray(65507, '{'),
            "[" + QByteArray(20000, '[') + "]",
            QByteArray("{\"protocol\":\"tovaro-v1\",\"id\":\"x\",\"transferPort\":8080,") +
                QByteArray(65000, ' '),
            "{\"protocol\":\"tovaro-v1\",\"protocol\":\"tovaro-v1\",\"id\":\"dup\","
            "\"transferPort\":1}",
            "{\"protocol\":\"tovaro-v1\",\"id\":\"bad-utf8-" + QByteArray("\xc3\x28\xed\xa0\x80") +
                "\",\"transferPort\":2}",
        };
        const QByteArrayList members{"protocol", "id", "name", "platform", "transferPort"};
        const QByteArrayList values{"null",
                                    "true",
                                    "false",
                                    "0",
                                    "-1",
                                    "1.5",
                                    "8080.0",
                                    "1e308",
                                    "-1e308",
                                    "18446744073709551615",
                                    "-9223372036854775808",
                                    "\"\"",
                                    "\"text\"",
                                    "\"0x1F90\"",
                                    "\" 8080 \"",
                                    "[]",
                                    "[8080]",
                                    "{}",
                                    "{\"transferPort\":8080}"};
        for (const auto &member : members) {
            for (const auto &value : values) {
                QByteArray text = "{";
                for (const auto &other : members) {
                    const QByteArray own = other == "protocol"       ? "\"tovaro-v1\""
                                           : other == "transferPort" ? "4242"
                                           : other == "id"           ? "\"typed-" + member + "\""
                                                                     : "\"v\"";
                    text += '"' + other + "\":" + (other == member ? value : own) + ',';
                }
                text.chop(1);
                payloads.append(text + '}');
            }
        }
        // A pause after each keeps the socket's receive buffer from overflowing.
        for (const auto &payload : payloads) {
            sendLoopbackDatagram(payload);
            QTest::qWait(2);
        }
        verifyStillWorks();
        for (const auto &peer : service().peers())
            QVERIFY2(peer.transferPort() > 0, qPrintable(peer.id()));
        QVERIFY(peer(QStringLiteral("typed-name")));
        QVERIFY(!peer(QStringLiteral("x")));
    }
};

QTEST_GUILESS_MAIN(TestHostileInput)
#include "tst_hostile_input.moc"
