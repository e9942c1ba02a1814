// The file receiver, driven through real HTTP on loopback: routing, the status report, how
// names are decoded, made safe and kept apart, and what a failed reception leaves behind.
#include "http/kernel_copy.h"
#include "services/reception.h"
#include "support/datagrams.h"
#include "support/http_test_client.h"
#include "support/test_files.h"
#include "support/test_service.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QScopeGuard>
#include <QSignalSpy>

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCoroAbstractSocket>

#include <memory>

namespace {

// The body the service answers with after a file has been stored.
const QByteArray okBody = R"({"ok":true})";

// Encodes text for the name and sender headers the way the service expects; names that should
// decode go through this.
QByteArray name(const QString &text)
{
    return encodeHeaderText(text);
}

// A file of a sent folder: its path from the folder's parent and the folder's token.
QByteArray folderFile(const QByteArray &body, const QString &path, const QByteArray &folderId)
{
    return transferRequest(
        body, name(path.section(u'/', -1)), std::nullopt,
        {{"x-tovaro-relative-path", name(path)}, {"x-tovaro-folder-id", folderId}});
}

// An entry as the folder tests compare it: name, status, and a folder's files received and
// failed and the start of its message.
QString summary(const TransferRecord &entry)
{
    // For example, a folder entry that failed with two files received and one failed reads "album
    // failed 2+1 1 file failed": only the text before the first colon of the message is kept.
    QString text = entry.fileName() + u' ' +
                   (entry.status() == TransferStatus::received ? QStringLiteral("received")
                    : entry.status() == TransferStatus::failed ? QStringLiteral("failed")
                                                               : QStringLiteral("receiving"));
    if (entry.isFolder())
        text += QStringLiteral(" %1+%2").arg(*entry.fileCount()).arg(entry.filesFailed());
    if (entry.message())
        text += u' ' + entry.message()->section(u':', 0, 0);
    return text;
}

} // namespace

class TestReceiver : public QObject
{
    Q_OBJECT

private:
    // Built afresh for each test in init and destroyed in cleanup, so no inbox, activity or peers
    // carry over between rows.
    std::unique_ptr<TestService> m_test;
    quint16 m_port = 0;

    NearbyTransferService &service() { return m_test->service; }
    QString inbox() const { return m_test->inbox(); }
    QStringList inboxFiles() const { return m_test->inboxFiles(); }
    // Sends one raw request on a new connection and waits for the whole answer.
    HttpAnswer send(const QByteArray &request) { return await(exchangeRaw(m_port, request)); }
    QStringList activityNames()
    {
        QStringList names;
        for (const auto &record : service().activity())
            names.append(record.fileName());
        return names;
    }
    QStringList receivedNames()
    {
        QStringList names;
        // Only entries that finished as received; receiving and failed ones are left out.
        for (const auto &record : service().activity())
            if (record.status() == TransferStatus::received)
                names.append(record.fileName());
        return names;
    }
    // The name a file gets when its name header is missing or cannot be decoded: "Tovaro-"
    // followed by the test clock's milliseconds, which stay fixed, so it can be predicted.
    QString timestampName() const
    {
        return QStringLiteral("Tovaro-%1").arg(m_test->clock.now().toMSecsSinceEpoch());
    }

private slots:
    void init()
    {
        m_test = std::make_unique<TestService>();
        await(service().start());
        QVERIFY(service().running());
        // The service picks its own port when it starts; 0 would mean it is not listening.
        m_port = quint16(service().transferPort());
        QVERIFY(m_port != 0);
    }
    void cleanup() { m_test.reset(); }

    void routes_data()
    {
        QTest::addColumn<QByteArray>("requestLine");
        QTest::addColumn<int>("status");
        QTest::newRow("health") << QByteArray("GET /health") << 200;
        QTest::newRow("health with query") << QByteArray("GET /health?x=1") << 200;
        QTest::newRow("trailing slash") << QByteArray("GET /health/") << 404;
        QTest::newRow("wrong method") << QByteArray("POST /health") << 404;
        QTest::newRow("lower-case method") << QByteArray("get /health") << 404;
        QTest::newRow("transfer by GET") << QByteArray("GET /transfer") << 404;
        QTest::newRow("transfer by PUT") << QByteArray("PUT /transfer") << 404;
        // Routing is exact: the method is case-sensitive, a trailing slash does not match, a query
        // string is ignored, and /transfer only answers POST.
        QTest::newRow("root") << QByteArray("GET /") << 404;
    }
    void routes()
    {
        QFETCH(QByteArray, requestLine);
        QFETCH(int, status);
        // A zero content length, so the service never waits for a body.
        const auto answer = send(requestLine + " HTTP/1.1\r\nHost: x\r\ncontent-length: 0\r\n\r\n");
        QCOMPARE(answer.status, status);
        // A 404 has an empty body, and no request in these rows creates an activity entry.
        if (status == 404)
            QCOMPARE(answer.body, QByteArray());
        QVERIFY(service().activity().isEmpty());
    }

    void healthReportsServiceAndPeers()
    {
        const QByteArray head = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
        auto answer = send(head);
        QCOMPARE(answer.header("content-type"), QByteArray("application/json; charset=utf-8"));
        const QByteArray port = QByteArray::number(m_port);
        QCOMPARE(answer.body, R"({"ok":true,"name":"test-host","status":"Ready","transferPort":)" +
                                  port + R"(,"peers":[]})");

        // A discovery datagram from loopback adds a peer; the report lists it with its platform
        // label and the datagram sender's address, 127.0.0.1.
        sendLoopbackDatagram(
            R"({"protocol":"tovaro-v1","id":"peer-1","name":"Peer One","platform":"windows","transferPort":8080})");
        // The datagram is handled from the event loop, so the test waits for the peer to appear.
        QTRY_COMPARE(service().peers().size(), 1);
        answer = send(head);
        QCOMPARE(answer.body, R"({"ok":true,"name":"test-host","status":"Ready","transferPort":)" +
                                  port +
                                  R"(,"peers":[{"id":"peer-1","name":"Peer One","platform":)"
                                  R"("Windows","address":"127.0.0.1","transferPort":8080}]})");
    }

    void storedNames_data()
    {
        QTest::addColumn<QByteArrayList>("headers");
        QTest::addColumn<QStringList>("stored");
        const auto report = name(QStringLiteral("report.pdf"));
        // Three arrivals of one name: the first keeps it, the next get " (1)" and " (2)"; the
        // lists are in sorted order.
        QTest::newRow("collisions")
            << QByteArrayList{report, report, report}
            << QStringList{"report (1).pdf", "report (2).pdf", "report.pdf"};
        const auto archive = name(QStringLiteral("archive.tar.gz"));
        // The number goes before the last dot only, so ".gz" stays the extension.
        QTest::newRow("last dot") << QByteArrayList{archive, archive}
                                  << QStringList{"archive.tar (1).gz", "archive.tar.gz"};
        const auto profile = name(QStringLiteral(".profile"));
        // A name that starts with its only dot has no extension, so the number goes at the end.
        QTest::newRow("leading dot")
            << QByteArrayList{profile, profile} << QStringList{".profile", ".profile (1)"};
        QTest::newRow("trimmed") << QByteArrayList{name(QStringLiteral("  notes.txt  "))}
                                 << QStringList{"notes.txt"};
        QTest::newRow("unicode blanks")
            << QByteArrayList{name(QStringLiteral("\u3000a.txt\u00a0"))} << QStringList{"a.txt"};
        QTest::newRow("nine characters")
            << QByteArrayList{name(QStringLiteral("a\\b/c:d*e?f\"g<h>i|j.txt"))}
            << QStringList{"a_b_c_d_e_f_g_h_i_j.txt"};
        QTest::newRow("url-safe alphabet")
            << QByteArrayList{"w78_LnR4dA=="} << QStringList{QStringLiteral("\u00ff_.txt")};
        // Both base64 alphabets, url-safe and standard, are accepted for names.
        QTest::newRow("standard alphabet")
            << QByteArrayList{"fn5+LnR4dA=="} << QStringList{"~~~.txt"};
        QTest::newRow("unicode kept") << QByteArrayList{name(QStringLiteral("Résumé 履歴.txt"))}
                                      << QStringList{QStringLiteral("Résumé 履歴.txt")};
    }
    void storedNames()
    {
        QFETCH(QByteArrayList, headers);
        QFETCH(QStringList, stored);
        QStringList recorded;
        for (const auto &header : headers) {
            const auto answer = send(transferRequest("content", header));
            QCOMPARE(answer.status, 200);
            // Activity is newest first, so prepending rebuilds the order of arrival; it is then
            // sorted to match the inbox listing.
            recorded.prepend(service().activity().first().fileName());
        }
        QCOMPARE(inboxFiles(), stored);
        recorded.sort();
        QCOMPARE(recorded, stored);
    }

    void undecodableNameGetsTimestamp_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("header");
        QTest::newRow("missing") << std::optional<QByteArray>();
        QTest::newRow("empty") << std::optional<QByteArray>("");
        QTest::newRow("blank") << std::optional<QByteArray>(name(QStringLiteral("   ")));
        QTest::newRow("foreign characters") << std::optional<QByteArray>("ab@d");
        QTest::newRow("length not a multiple of four") << std::optional<QByteArray>("YWJj0");
        QTest::newRow("unpadded") << std::optional<QByteArray>("YWI");
        QTest::newRow("three pads") << std::optional<QByteArray>("Y===");
        QTest::newRow("padding inside") << std::optional<QByteArray>("YW=jYWJj");
        QTest::newRow("not UTF-8") << std::optional<QByteArray>("//4udHh0");
    }
    void undecodableNameGetsTimestamp()
    {
        QFETCH(std::optional<QByteArray>, header);
        QCOMPARE(send(transferRequest("x", header)).status, 200);
        // Every row is still stored with 200, and under the timestamp name.
        QCOMPARE(inboxFiles(), QStringList{timestampName()});
    }

    void emptyBodyStoresEmptyFile()
    {
        // An empty body is a valid file: it is stored with length 0 and its entry records 0 bytes.
        const auto answer = send(transferRequest("", name(QStringLiteral("empty.bin"))));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, okBody);
        QCOMPARE(answer.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(QFileInfo(QDir(inbox()).filePath("empty.bin")).size(), 0);
        QCOMPARE(service().activity().first().bytes(), std::optional<qint64>(0));
    }

    // Sizes around the pieces, the body sent with its head or only once the reception is under
    // way (so none of it was read with the head). Where more than 64 KiB was not read with the
    // head, the rest goes from the socket to the file by splice, unless the copy path is forced
    // (TOVARO_COPY_PATH).
    void bodyArrivesWhole_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("headFirst");
        for (const bool headFirst : {false, true}) {
            const char *when = headFirst ? ", head first" : "";
            QTest::addRow("0 bytes%s", when) << qint64(0) << headFirst;
            QTest::addRow("1 byte%s", when) << qint64(1) << headFirst;
            QTest::addRow("not a multiple of a piece%s", when) << qint64(300'001) << headFirst;
            QTest::addRow("several MiB%s", when) << qint64(5 * 1024 * 1024 + 3) << headFirst;
        }
    }
    void bodyArrivesWhole()
    {
        QFETCH(qint64, size);
        QFETCH(bool, headFirst);
        QByteArray body(size, '\0');
        // Values i * 7 % 251 repeat every 251 bytes, which does not line up with power-of-two
        // pieces, so a piece written at the wrong offset would change the content.
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 7 % 251);
        const QByteArray request = transferRequest(body, name(QStringLiteral("whole.bin")));
        // KernelCopy keeps a running total, so the difference measures what this transfer moved by
        // splice.
        const qint64 movedBefore = KernelCopy::movedBytes();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(await(qCoro(socket).waitForConnected(5000)));
        if (headFirst) {
            // transferRequest puts the body last, so the request minus size bytes is exactly the
            // head; the test waits for the entry before sending the body, so none of it arrives
            // with the head.
            socket.write(request.left(request.size() - size));
            QTRY_COMPARE(service().activity().size(), 1);
            socket.write(body);
        } else {
            socket.write(request);
        }
        QTRY_COMPARE(receivedNames(), QStringList{"whole.bin"});
        QFile stored(QDir(inbox()).filePath(QStringLiteral("whole.bin")));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll() == body);
        QCOMPARE(service().activity().first().transferred(), size);
        const qint64 moved = KernelCopy::movedBytes() - movedBefore;
        // With the kernel copy off nothing may be moved by it; for bodies above 1 MiB more than
        // half must go through it, and smaller sizes are not checked.
        if (!KernelCopy::enabled())
            QCOMPARE(moved, 0);
        else if (size > 1024 * 1024)
            QVERIFY2(moved > size / 2, qPrintable(QString::number(moved)));
    }

    void entryDescribesTheReception_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("sender");
        QTest::addColumn<QString>("peerName");
        QTest::newRow("named") << std::optional<QByteArray>(name(QStringLiteral("Ada's Mac")))
                               << QStringLiteral("Ada's Mac");
        // Without a sender name, or with one that cannot be decoded, the connection's address
        // stands for the peer.
        QTest::newRow("no sender") << std::optional<QByteArray>() << QStringLiteral("127.0.0.1");
        QTest::newRow("undecodable sender")
            << std::optional<QByteArray>("***") << QStringLiteral("127.0.0.1");
    }
    void entryDescribesTheReception()
    {
        QFETCH(std::optional<QByteArray>, sender);
        QFETCH(QString, peerName);
        QSignalSpy recorded(&service(), &NearbyTransferService::transferRecorded);
        QCOMPARE(send(transferRequest("12345", name(QStringLiteral("a.txt")), sender)).status, 200);
        // Receiving as soon as the head is in, then replaced in place by received.
        QCOMPARE(recorded.size(), 2);
        const auto receiving = recorded.first().first().value<TransferRecord>();
        QCOMPARE(receiving.status(), TransferStatus::receiving);
        QCOMPARE(receiving.fileName(), QStringLiteral("a.txt"));
        QCOMPARE(receiving.bytes(), std::optional<qint64>(5));
        QCOMPARE(service().activity().size(), 1);
        const auto entry = service().activity().first();
        QCOMPARE(entry.id(), receiving.id());
        QCOMPARE(entry.transferred(), 5); // progress ends at the file's size
        QCOMPARE(entry.peerName(), peerName);
        QCOMPARE(entry.fileName(), QStringLiteral("a.txt"));
        QCOMPARE(entry.direction(), TransferDirection::incoming);
        QCOMPARE(entry.status(), TransferStatus::received);
        QCOMPARE(entry.bytes(), std::optional<qint64>(5));
        // The entry takes its time from the test clock, which stays fixed.
        QCOMPARE(entry.createdAt(), m_test->clock.now());
        QCOMPARE(entry.message(), std::nullopt);
        // The id is 36 characters long.
        QCOMPARE(entry.id().size(), 36);
    }

    // A head that cannot be understood makes no entry; a reception that had its entry ends
    // it failed with the reason. Either way nothing is stored.
    void refusedReceptionLeavesNothing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("errorPart");
        QTest::addColumn<bool>("entry");
        const auto file = "x-tovaro-file-name: " + name(QStringLiteral("photo.jpg")) + "\r\n";
        // A repeated file name header is refused with 500 before an entry exists, and the body
        // names the header.
        QTest::newRow("name twice")
            << QByteArray("POST /transfer HTTP/1.1\r\ncontent-length: 1\r\n" + file + file +
                          "\r\nx")
            << QByteArray("x-tovaro-file-name") << false;
        // Header names are compared without regard to case, so these two sender headers count as a
        // repeat.
        QTest::newRow("sender twice")
            << QByteArray("POST /transfer HTTP/1.1\r\ncontent-length: 1\r\n" + file +
                          "X-Tovaro-Sender: QQ==\r\nx-tovaro-sender: QQ==\r\n\r\nx")
            << QByteArray("x-tovaro-sender") << false;
        // The name is taken by a directory, so the reception starts (and gets its entry) and then
        // fails.
        QTest::newRow("folder in the way")
            << transferRequest("x", name(QStringLiteral("folder.jpg"))) << QByteArray("folder")
            << true;
    }
    void refusedReceptionLeavesNothing()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, errorPart);
        QFETCH(bool, entry);
        // Made for every row; inboxFiles stays empty although the directory exists, so it lists
        // only files.
        QVERIFY(QDir(inbox()).mkdir(QStringLiteral("folder.jpg")));
        const auto answer = send(request);
        QCOMPARE(answer.status, 500);
        QVERIFY2(answer.body.contains(errorPart), answer.body);
        QCOMPARE(inboxFiles(), QStringList());
        QCOMPARE(service().activity().size(), entry ? 1 : 0);
        if (entry) {
            QCOMPARE(service().activity().first().status(), TransferStatus::failed);
            // A failed entry's message is exactly the body the client was sent.
            QCOMPARE(service().activity().first().message(), QString::fromUtf8(answer.body));
        }
    }

    void linkInInboxIsNeverFollowed()
    {
        QTemporaryDir outside;
        const QString target = QDir(outside.path()).filePath(QStringLiteral("target"));
        // The link points to a file outside the inbox that does not exist.
        QVERIFY(QFile::link(target, QDir(inbox()).filePath(QStringLiteral("link.txt"))));
        QCOMPARE(send(transferRequest("payload", name(QStringLiteral("link.txt")))).status, 200);
        // Nothing is written through the link, and the link still counts as a taken name, so the
        // file becomes "link (1).txt".
        QVERIFY(!QFile::exists(target));
        QCOMPARE(service().activity().first().fileName(), QStringLiteral("link (1).txt"));
    }

    // Both receptions are under way before either body is complete.
    void simultaneousReceptionsOfOneName()
    {
        const auto request = transferRequest("0123456789", name(QStringLiteral("same.txt")));
        // The body is 10 bytes and the last 5 are held back, so each head goes with half its body.
        const auto head = request.left(request.size() - 5);
        QTcpSocket first, second;
        for (auto *socket : {&first, &second}) {
            socket->connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(await(qCoro(*socket).waitForConnected(5000)));
            socket->write(head);
        }
        // Both receptions have a file open in the inbox, yet neither shows as a file until it is
        // whole.
        QTRY_COMPARE(openFilesIn(inbox()), 2);
        QCOMPARE(inboxFiles(), QStringList()); // neither is whole yet
        for (auto *socket : {&first, &second})
            socket->write(request.right(5));
        QTRY_COMPARE(receivedNames().size(), 2);
        // Each gets its own name; which of the two gets the number is not checked, since both
        // contents are the same.
        QCOMPARE(inboxFiles(), (QStringList{"same (1).txt", "same.txt"}));
        for (const auto &file : inboxFiles()) {
            QFile stored(QDir(inbox()).filePath(file));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(stored.readAll(), QByteArray("0123456789"));
        }
    }

    // Both ways a body is stored: an unnamed file named only when whole, and the named file
    // of file systems that cannot make unnamed ones, removed again.
    void cutOffReceptionLeavesNothing_data()
    {
        QTest::addColumn<bool>("pause");
        QTest::addColumn<bool>("unnamed");
        QTest::newRow("sender vanishes") << false << true;
        QTest::newRow("service paused") << true << true;
        QTest::newRow("sender vanishes, named file") << false << false;
        QTest::newRow("service paused, named file") << true << false;
    }
    void cutOffReceptionLeavesNothing()
    {
        QFETCH(bool, pause);
        QFETCH(bool, unnamed);
        // The scope guard puts unnamed files back on when the test ends, even if a comparison
        // returns early.
        Reception::setUnnamedFilesEnabled(unnamed);
        const auto restore = qScopeGuard([] { Reception::setUnnamedFilesEnabled(true); });
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(await(qCoro(socket).waitForConnected(5000)));
        // 500 of the 1000 body bytes are held back, so the reception is left waiting.
        socket.write(
            transferRequest(QByteArray(1000, 'x'), name(QStringLiteral("cut.bin"))).chopped(500));
        QTRY_COMPARE(openFilesIn(inbox()), 1);
        // An unnamed file is invisible until whole; a named one is visible while it is still being
        // written.
        QCOMPARE(inboxFiles(), unnamed ? QStringList() : QStringList{"cut.bin"});
        const int before = m_test->notifications;
        if (pause) {
            await(service().stop());
            // Stopping drops the port to 0 and closes the open connection.
            QCOMPARE(service().transferPort(), 0);
            QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        } else {
            socket.abort();
        }
        QTRY_COMPARE(openFilesIn(inbox()), 0);
        QCOMPARE(inboxFiles(), QStringList());
        // Its entry ends failed with the reason, and nothing else is announced.
        QTRY_COMPARE(service().activity().size(), 1);
        const auto entry = service().activity().first();
        QCOMPARE(entry.status(), TransferStatus::failed);
        QVERIFY(!entry.message().value_or(QString()).isEmpty());
        // Pausing adds one notification more than the sender vanishing does.
        QCOMPARE(m_test->notifications, before + (pause ? 2 : 1));
    }

    void cancelledReceptionEndsFailedAndLeavesNothing()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(await(qCoro(socket).waitForConnected(5000)));
        // Half the body is held back, so the transfer is still receiving when it is cancelled.
        socket.write(transferRequest(QByteArray(100'000, 'x'), name(QStringLiteral("big.bin")))
                         .chopped(50'000));
        QTRY_COMPARE(service().activity().size(), 1);
        const auto receiving = service().activity().first();
        QCOMPARE(receiving.status(), TransferStatus::receiving);
        // An unknown id cannot be cancelled and answers false.
        QVERIFY(!service().cancelTransfer(QStringLiteral("no-such-id")));

        QVERIFY(service().cancelTransfer(receiving.id()));
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(service().activity().first().status(), TransferStatus::failed);
        QCOMPARE(service().activity().first().message(), QStringLiteral("Cancelled"));
        QCOMPARE(service().activity().size(), 1);
        QTRY_COMPARE(openFilesIn(inbox()), 0);
        QCOMPARE(inboxFiles(), QStringList());
        // A transfer that has already ended cannot be cancelled again.
        QVERIFY(!service().cancelTransfer(receiving.id())); // over already
    }

    // The files of one sent folder (one sender, one folder id) make one entry that counts
    // them, and each still goes out as a file of a folder; files without a folder id are
    // entries of their own. Uploads: "FROM ID PATH", "-" for no folder id.
    void folderFilesMakeOneEntry_data()
    {
        QTest::addColumn<QStringList>("uploads");
        QTest::addColumn<QStringList>("entries"); // newest first
        QTest::addColumn<QStringList>("files");   // the folders' files received, in order
        QTest::newRow("one folder")
            << QStringList{"127.0.0.1 A album/a.txt", "127.0.0.1 A album/sub/b.txt",
                           "127.0.0.1 A album/c.txt"}
            << QStringList{"album received 3+0"}
            << QStringList{"album/a.txt", "album/sub/b.txt", "album/c.txt"};
        // The first folder's entry keeps its place when its next file comes.
        QTest::newRow("two folder ids")
            << QStringList{"127.0.0.1 A album/a.txt", "127.0.0.1 B album/a.txt",
                           "127.0.0.1 A album/b.txt"}
            << QStringList{"album (1) received 1+0", "album received 2+0"}
            << QStringList{"album/a.txt", "album (1)/a.txt", "album/b.txt"};
        // One folder id from two addresses gives two entries; both files still land under "album".
        QTest::newRow("one folder id from two senders")
            << QStringList{"127.0.0.1 A album/a.txt", "127.0.0.2 A album/b.txt"}
            << QStringList{"album received 1+0", "album received 1+0"}
            << QStringList{"album/a.txt", "album/b.txt"};
        // "album/x" is stored as a file, so "album/x/y.txt" cannot be made under it; the entry
        // counts 2 received and 1 failed and ends failed with a message.
        QTest::newRow("a file fails")
            << QStringList{"127.0.0.1 A album/x", "127.0.0.1 A album/x/y.txt",
                           "127.0.0.1 A album/z.txt"}
            << QStringList{"album failed 2+1 1 file failed"}
            << QStringList{"album/x", "album/z.txt"};
        // Without a folder id each file is its own entry, named by its relative path, and no
        // folder file is reported.
        QTest::newRow("no folder id")
            << QStringList{"127.0.0.1 - album/a.txt", "127.0.0.1 - album/b.txt"}
            << QStringList{"album/b.txt received", "album/a.txt received"} << QStringList();
    }
    void folderFilesMakeOneEntry()
    {
        QFETCH(QStringList, uploads);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, files);
        QStringList received;
        connect(&service(), &NearbyTransferService::folderFileRecorded, this,
                [&](const TransferRecord &file) {
                    if (file.status() == TransferStatus::received)
                        received << file.fileName();
                });
        for (const QString &upload : std::as_const(uploads)) {
            const QStringList parts = upload.split(u' ');
            const QString &path = parts[2];
            const QByteArray request =
                parts[1] == u"-" ? transferRequest("x", name(path.section(u'/', -1)), std::nullopt,
                                                   {{"x-tovaro-relative-path", name(path)}})
                                 : folderFile("x", path, parts[1].toLatin1());
            // The first field is the address the request is sent from, so the service sees the
            // files as coming from different senders.
            await(exchangeRaw(m_port, request, QHostAddress(parts[0])));
        }
        const auto summaries = [this] {
            QStringList shown;
            for (const TransferRecord &entry : service().activity())
                shown << summary(entry);
            return shown;
        };
        // The entries settle after the answers arrive, so the test waits for them.
        QTRY_COMPARE(summaries(), entries);
        QCOMPARE(received, files);
    }

    // Cancelling a folder's entry cuts its file under way off and refuses its later files;
    // what came before stays, and other folders still come.
    void cancelledFolderRefusesItsLaterFiles()
    {
        // Folder A gets one whole file, then an unrelated file arrives, so A's entry is at index
        // 1.
        QCOMPARE(send(folderFile("a", QStringLiteral("album/a.txt"), "A")).status, 200);
        QCOMPARE(send(transferRequest("x", name(QStringLiteral("x.txt")))).status, 200);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(await(qCoro(socket).waitForConnected(5000)));
        socket.write(folderFile(QByteArray(100'000, 'b'), QStringLiteral("album/b.bin"), "A")
                         .chopped(50'000));
        // Receiving again where it was, under the file that came in between.
        QTRY_COMPARE(summary(service().activity().at(1)), QStringLiteral("album receiving 1+0"));
        const TransferRecord folder = service().activity().at(1);
        // A folder entry has no byte size.
        QCOMPARE(folder.bytes(), std::nullopt);

        QVERIFY(service().cancelTransfer(folder.id()));
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(summary(service().activity().at(1)),
                     QStringLiteral("album failed 1+1 Cancelled"));
        QTRY_COMPARE(openFilesIn(inbox()), 0);
        const auto refused = send(folderFile("c", QStringLiteral("album/c.txt"), "A"));
        // Folder A's later files are refused with 410 and this body.
        QCOMPARE(refused.status, 410);
        QCOMPARE(refused.body, QByteArray("Cancelled by the receiver"));
        // Folder B is still taken, into "album (1)" because "album" exists.
        QCOMPARE(send(folderFile("d", QStringLiteral("album/d.txt"), "B")).status, 200);
        // a.txt stays; the cut-off b.bin is removed.
        QCOMPARE(QDir(inbox() + "/album").entryList(QDir::Files), QStringList{"a.txt"});
        QCOMPARE(QDir(inbox() + "/album (1)").entryList(QDir::Files), QStringList{"d.txt"});
        QCOMPARE(service().activity().size(), 3);
    }

    // On a small file system of the test's own: a body announced too big is refused before a
    // byte is written, and one that fills the disk as it comes leaves nothing either.
    void inboxOutOfSpace()
    {
        // Mounting needs root, so the test is skipped otherwise.
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        // A mount namespace of its own, made private recursively, keeps the small file system from
        // showing up outside this process.
        QVERIFY(::unshare(CLONE_NEWNS) == 0);
        QVERIFY(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
        // A 1 MiB tmpfs over the inbox; the scope guard below detaches it when the test ends.
        QVERIFY(::mount("tmpfs", QFile::encodeName(inbox()).constData(), "tmpfs", 0, "size=1m") ==
                0);
        const auto unmount =
            qScopeGuard([this] { ::umount2(QFile::encodeName(inbox()), MNT_DETACH); });

        // 3,000,000 bytes against 1 MiB: the content length alone gets it refused before anything
        // is written; 1,048,576 bytes shows as "1.0 MB free".
        auto answer = send(transferRequest(QByteArray(3'000'000, 'x'), name("big.bin")));
        QCOMPARE(answer.status, 500);
        QCOMPARE(answer.body,
                 QByteArray("not enough space in the inbox: 3.0 MB needed, 1.0 MB free"));
        QCOMPARE(inboxFiles(), QStringList());

        // A chunked body gives no length up front, so it fails only when the disk fills; the error
        // names the file and nothing is left behind.
        const auto [exitCode, output] =
            await(runCurl({"-sS", "-H", "Transfer-Encoding: chunked", "--data-binary", "@-", "-H",
                           "x-tovaro-file-name: " + QString::fromLatin1(name("chunked.bin")),
                           QStringLiteral("http://127.0.0.1:%1/transfer").arg(m_port)},
                          QByteArray(3'000'000, 'y')));
        QVERIFY(output.startsWith("cannot write chunked.bin: "));
        QCOMPARE(inboxFiles(), QStringList());
        QVERIFY(receivedNames().isEmpty());

        // The failed receptions freed their space, so a small file still fits.
        QCOMPARE(send(transferRequest("fits", name("small.txt"))).status, 200);
        QCOMPARE(inboxFiles(), QStringList{"small.txt"});
    }

    void curlUploads_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("chunked") << QStringList{"-H", "Transfer-Encoding: chunked"};
        // With a 30 s wait, curl only sends the body straight away if the service answers the
        // Expect header itself.
        QTest::newRow("100-continue")
            << QStringList{"-H", "Expect: 100-continue", "--expect100-timeout", "30"};
    }
    void curlUploads()
    {
        QFETCH(QStringList, options);
        QTemporaryDir source;
        const QString path = QDir(source.path()).filePath(QStringLiteral("upload.bin"));
        QByteArray content;
        // 300,000 bytes in the same i * 7 % 251 pattern as the piece tests.
        for (int i = 0; i < 300'000; ++i)
            content += char(i * 7 % 251);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The header name is all upper case and the URL has a query string; both must be accepted.
        const auto [exitCode, output] = await(runCurl(
            options +
            QStringList{"-sS", "--data-binary", "@" + path, "-H",
                        "X-TOVARO-FILE-NAME: " + QString::fromLatin1(name("curl.bin")),
                        QStringLiteral("http://127.0.0.1:%1/transfer?via=curl").arg(m_port)}));
        QCOMPARE(exitCode, 0);
        QCOMPARE(output, okBody);
        QFile stored(QDir(inbox()).filePath(QStringLiteral("curl.bin")));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), content);
    }

    void badHeadsAreRefusedAndServingGoesOn_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("garbage line") << QByteArray("HELLO\r\n\r\n") << 400;
        QTest::newRow("header without colon")
            << QByteArray("GET /health HTTP/1.1\r\nno colon here\r\n\r\n") << 400;
        QTest::newRow("bad version") << QByteArray("GET /health HTTP/x.y\r\n\r\n") << 400;
        QTest::newRow("bad content length")
            << QByteArray("POST /transfer HTTP/1.1\r\ncontent-length: ten\r\n\r\n") << 400;
        // A 20,000-byte header gives 431 rather than 400.
        QTest::newRow("oversized head")
            << QByteArray("GET /health HTTP/1.1\r\nx-big: " + QByteArray(20'000, 'a') + "\r\n\r\n")
            << 431;
    }
    void badHeadsAreRefusedAndServingGoesOn()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        // A client that never finishes its head holds only its own connection.
        QTcpSocket stalled;
        stalled.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(await(qCoro(stalled).waitForConnected(5000)));
        // This head never ends, so the service has to keep waiting on this connection alone.
        stalled.write("POST /transfer HTTP/1.1\r\nx-tovaro-");

        QCOMPARE(send(request).status, status);
        QCOMPARE(send("GET /health HTTP/1.1\r\n\r\n").status, 200);
        // Both other requests were answered while the stalled client stayed connected.
        QCOMPARE(stalled.state(), QAbstractSocket::ConnectedState);
    }
};

QTEST_GUILESS_MAIN(TestReceiver)
#include "tst_receiver.moc"
