// The file sender against a fake receiver on loopback: one entry per path, in order, with the
// receiver's own words on failure, and connection failures that end only their own upload.
#include "http/kernel_copy.h"
#include "support/fake_receiver.h"
#include "support/log_capture.h"
#include "support/test_files.h"
#include "support/test_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the file under the shared temporary folder; the returned string is the path handed to
// the sender and later shown, by its last part, as the entry's file name.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    return writeTestFile(dir.filePath(name), content);
}

QString uri(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1/transfer").arg(port);
}

// A port that accepts no connection at all: its listener's queue is full and never served,
// so a further connection attempt hears nothing until it gives up.
class SilentPort
{
public:
    // Binding to port 0 lets the system pick a free loopback port, which getsockname then reads
    // back into the same address, so the filler connects to exactly that port.
    SilentPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The same size serves as the input length for bind and connect and as the in/out length
        // for getsockname.
        socklen_t size = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size);
        ::listen(m_listener, 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
        // The port comes back in network byte order and is converted before it is stored.
        m_port = ntohs(address.sin_port);
        // A backlog of 0 queues one connection; a second one would wait for its handshake.
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr *>(&address), size);
    }
    // Until both descriptors are closed, the port stays in its silent state for the whole life of
    // the object.
    ~SilentPort()
    {
        ::close(m_filler);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    // Both descriptors stay -1 and the port stays 0 only until the constructor has run.
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

} // namespace

// QTest runs every slot on this one object, so m_files and the files written into it last for the
// whole run, while init and cleanup give each test a fresh service.
class TestSender : public QObject
{
    Q_OBJECT

private:
    // Owned here and reset in cleanup, so no test sees another test's activity or notification
    // count.
    std::unique_ptr<TestService> m_test;
    QTemporaryDir m_files;

    // Valid only between init and cleanup, since m_test is null outside them.
    NearbyTransferService &service() { return m_test->service; }
    // Waits for the whole call to finish, so the checks that follow see each entry in its final
    // state.
    void send(const NearbyPeer &peer, const QStringList &paths)
    {
        await(service().sendFiles(peer, paths));
    }

private slots:
    // Each test starts from a running service; a start that fails stops the test here.
    void init()
    {
        m_test = std::make_unique<TestService>();
        await(service().start());
        QVERIFY(service().running());
    }
    // Destroying the service after each test also drops its activity list.
    void cleanup() { m_test.reset(); }

    // Each row must be turned away before anything is recorded: port 0, a negative port, or a
    // valid port with no paths.
    void nothingToSend_data()
    {
        QTest::addColumn<qint64>("port");
        QTest::addColumn<bool>("withPaths");
        QTest::newRow("port 0") << qint64(0) << true;
        QTest::newRow("negative port") << qint64(-1) << true;
        QTest::newRow("no paths") << qint64(8080) << false;
    }
    void nothingToSend()
    {
        QFETCH(qint64, port);
        QFETCH(bool, withPaths);
        const NearbyPeer peer(QStringLiteral("p"), QStringLiteral("Peer"), PeerPlatform::unknown,
                              QHostAddress::LocalHost, port, QDateTime());
        const int before = m_test->notifications;
        // When paths are given, a real readable file is used, so only the port can be what makes
        // the call a no-op.
        send(peer, withPaths ? QStringList{writeFile(m_files, "a.txt", "a")} : QStringList{});
        QVERIFY(service().activity().isEmpty());
        QCOMPARE(m_test->notifications, before);
    }

    // The answers are used in upload order: 200 for a.txt and 500 for b.txt, while c gets the
    // receiver's default answer, which emptyFileIsSentWithLengthZero shows to count as sent.
    void sendsEachPathInOrder()
    {
        FakeReceiver receiver;
        receiver.queueAnswer(200);
        receiver.queueAnswer(500, "cannot store b.txt: disk full");
        const QString pipe = m_files.filePath("pipe");
        // A named pipe is not a regular file; like the missing path, it is expected to end as
        // "File unavailable" without being uploaded.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // Five paths give three uploads; the space and the é in the last name test how names
        // travel in headers.
        const QStringList paths{writeFile(m_files, "a.txt", "first"), pipe,
                                m_files.path() + "/missing.txt", writeFile(m_files, "b.txt", "2"),
                                writeFile(m_files, "c d é.txt", "third")};
        const int before = m_test->notifications;
        send(receiver.peer(QStringLiteral("Ada")), paths);

        const auto entries = service().activity();
        QCOMPARE(entries.size(), 5);
        // Newest first: c, b, missing, the pipe, a.
        const QList<TransferStatus> statuses{TransferStatus::sent, TransferStatus::failed,
                                             TransferStatus::failed, TransferStatus::failed,
                                             TransferStatus::sent};
        const QStringList names{"c d é.txt", "b.txt", "missing.txt", "pipe", "a.txt"};
        // Bytes are the uploaded lengths ("first" and "third" are 5, "2" is 1), and paths that
        // could not be read have none.
        const QList<std::optional<qint64>> bytes{5, 1, std::nullopt, std::nullopt, 5};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(entries[i].status(), statuses[i]);
            QCOMPARE(entries[i].fileName(), names[i]);
            QCOMPARE(entries[i].bytes(), bytes[i]);
            QCOMPARE(entries[i].peerName(), QStringLiteral("Ada"));
            QCOMPARE(entries[i].direction(), TransferDirection::outgoing);
            // Every entry takes the fake clock's time, which does not advance during the call.
            QCOMPARE(entries[i].createdAt(), m_test->clock.now());
        }
        QCOMPARE(entries[0].message(), std::nullopt);
        QCOMPARE(entries[1].message(),
                 "cannot store b.txt: disk full, uri = " + uri(receiver.port()));
        QCOMPARE(entries[2].message(), QStringLiteral("File unavailable"));
        QCOMPARE(entries[3].message(), QStringLiteral("File unavailable"));
        // Each upload: one entry, then its replacement; each unavailable path: one entry.
        QCOMPARE(m_test->notifications, before + 8);

        // Only a, b and c reach the receiver, so the pipe and the missing file are never opened as
        // uploads.
        QCOMPARE(receiver.requests.size(), 3);
        const auto &last = receiver.requests.last();
        QCOMPARE(last.method, QByteArray("POST"));
        QCOMPARE(last.path, QByteArray("/transfer"));
        QCOMPARE(last.body, QByteArray("third"));
        QCOMPARE(last.header("content-length"), QByteArray("5"));
        QCOMPARE(last.header("content-type"), QByteArray("application/octet-stream"));
        // The name is sent as URL-safe Base64 of its UTF-8 bytes, so spaces and non-ASCII letters
        // survive as header text.
        QCOMPARE(last.header("x-tovaro-file-name"),
                 QStringLiteral("c d é.txt").toUtf8().toBase64(QByteArray::Base64UrlEncoding));
        QCOMPARE(last.header("x-tovaro-sender"), QByteArray("dGVzdC1ob3N0"));
    }

    // A folder is one entry that counts its files; each file names its place in the folder
    // and the folder's token, which is new for each send; one failed file fails the folder
    // with its reason, and the files after it are still sent.
    void folderGoesWholeAsOneEntry()
    {
        // Only the first upload gets the 500, which makes it the first send's a.txt; every later
        // upload gets the default success.
        FakeReceiver receiver;
        receiver.queueAnswer(500, "disk full");
        const QString album = m_files.filePath("album");
        writeTestFile(album + "/sub/b.txt", "bb");
        writeTestFile(album + "/a.txt", "a");
        // The symbolic link is skipped and logged once per send; it is not counted among the
        // folder's two files.
        QVERIFY(QFile::link(album + "/a.txt", album + "/link"));
        QList<TransferRecord> fileEntries;
        // Only finished file outcomes are kept, so fileEntries gets one line per file per send.
        connect(&service(), &NearbyTransferService::folderFileRecorded, this,
                [&](const TransferRecord &entry) {
                    if (!entry.isActive())
                        fileEntries.append(entry);
                });

        LogCapture log;
        send(receiver.peer(), {album});
        // The same folder is sent a second time to show that the folder token changes between
        // sends.
        send(receiver.peer(), {album});

        // One line for the file and one for its folder, each with its reason.
        const QString refused = "disk full, uri = " + uri(receiver.port());
        // Only the first send logs failures: one line for the file and one for the folder, each
        // ending with the receiver's words and URL.
        QCOMPARE(log.linesStartingWith(QStringLiteral("Tovaro: sending")),
                 (QStringList{"Tovaro: sending album skips 1 link",
                              "Tovaro: sending album/a.txt to Receiver failed: " + refused,
                              "Tovaro: sending album to Receiver failed: 1 of 2 files failed: " +
                                  refused,
                              "Tovaro: sending album skips 1 link"}));
        // Newest first: [0] is the second send and [1] is the first.
        const auto entries = service().activity();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[1].fileName(), QStringLiteral("album"));
        QCOMPARE(entries[1].status(), TransferStatus::failed);
        QCOMPARE(entries[1].message(),
                 "1 of 2 files failed: disk full, uri = " + uri(receiver.port()));
        QCOMPARE(entries[1].fileCount(), 2);
        QCOMPARE(entries[1].filesSent(), 1);
        QCOMPARE(entries[1].filesFailed(), 1);
        // The folder's bytes are 1 for a.txt plus 2 for sub/b.txt, and the failed file is counted
        // too.
        QCOMPARE(entries[1].bytes(), 3);
        QCOMPARE(entries[0].status(), TransferStatus::sent);
        QCOMPARE(entries[0].message(), std::nullopt);
        QCOMPARE(entries[0].transferred(), 3);

        QStringList outcomes;
        for (const TransferRecord &entry : std::as_const(fileEntries))
            outcomes << entry.fileName() +
                            (entry.status() == TransferStatus::sent ? " sent" : " failed");
        // Within each send, a.txt goes before sub/b.txt, and the failure of a.txt does not stop
        // sub/b.txt.
        QCOMPARE(outcomes, (QStringList{"album/a.txt failed", "album/sub/b.txt sent",
                                        "album/a.txt sent", "album/sub/b.txt sent"}));
        // The failed upload still reached the receiver, so two sends of two files give four
        // requests.
        QCOMPARE(receiver.requests.size(), 4);
        QStringList places;
        // Each request's place is its relative path and its bare file name, both decoded from
        // URL-safe Base64.
        for (const auto &request : std::as_const(receiver.requests)) {
            places << QString::fromUtf8(
                          QByteArray::fromBase64(*request.header("x-tovaro-relative-path"),
                                                 QByteArray::Base64UrlEncoding)) +
                          " " +
                          QString::fromUtf8(
                              QByteArray::fromBase64(*request.header("x-tovaro-file-name"),
                                                     QByteArray::Base64UrlEncoding));
        }
        QCOMPARE(places, (QStringList{"album/a.txt a.txt", "album/sub/b.txt b.txt",
                                      "album/a.txt a.txt", "album/sub/b.txt b.txt"}));
        // Dereferences the header, so every folder request must carry a folder token.
        const auto token = [&](int i) {
            return *receiver.requests[i].header("x-tovaro-folder-id");
        };
        QCOMPARE(token(0), token(1));
        QCOMPARE(token(2), token(3));
        QVERIFY(token(0) != token(2));
    }

    // Cancelling a folder's entry stops the file under way and leaves the rest unsent.
    void cancelStopsTheRestOfTheFolder()
    {
        FakeReceiver receiver;
        const QString album = m_files.filePath("album");
        // Three sparse 8 MiB files keep the first upload running long enough for the cancel to
        // arrive while it is under way.
        for (const char *name : {"a.bin", "b.bin", "c.bin"})
            writeSparseTestFile(album + "/" + name, 8 * 1024 * 1024);
        // The folder is the only entry, so first() is the folder, and it is cancelled as soon as
        // its first piece arrives.
        receiver.onFirstPiece(
            [this] { service().cancelTransfer(service().activity().first().id()); });
        send(receiver.peer(), {album});
        const auto entries = service().activity();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].status(), TransferStatus::failed);
        QCOMPARE(entries[0].message(), QStringLiteral("Cancelled"));
        // Only the file that was cut off gets an outcome; the other two are never started.
        QCOMPARE(entries[0].filesSent() + entries[0].filesFailed(), 1);
        // The cut-off upload never completes as a request, so the receiver records none.
        QCOMPARE(receiver.requests.size(), 0);
    }

    // A peer that cannot be reached fails the whole folder after one connection attempt, not
    // one attempt per file.
    void unreachablePeerFailsTheFolderAtOnce_data()
    {
        // Silent uses a port whose listener never answers; otherwise a freed port refuses the
        // connection.
        QTest::addColumn<bool>("silent"); // else refused
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << false << "refused";
        QTest::newRow("connection timed out") << true << "timed out";
    }
    void unreachablePeerFailsTheFolderAtOnce()
    {
        QFETCH(bool, silent);
        QFETCH(QString, reason);
        SilentPort silentPort;
        // Listening on port 0 takes a free port, and closing it right away leaves that port with
        // no listener.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = silent ? silentPort.port() : closed.serverPort();
        closed.close();
        const NearbyPeer peer(QStringLiteral("p"), QStringLiteral("Gone"), PeerPlatform::unknown,
                              QHostAddress::LocalHost, port, QDateTime());
        const QString album = m_files.filePath("far");
        // Three files, one of them in a subfolder, so a single attempt must cover files at
        // different depths.
        for (const char *name : {"a.txt", "b.txt", "sub/c.txt"})
            writeTestFile(album + "/" + name, "x");
        QStringList failedFiles;
        connect(&service(), &NearbyTransferService::folderFileRecorded, this,
                [&](const TransferRecord &entry) {
                    if (entry.status() == TransferStatus::failed)
                        failedFiles << entry.fileName();
                });

        QElapsedTimer elapsed;
        elapsed.start();
        send(peer, {album});
        // silentPeerFailsAfterTheConnectTimeout shows that one timeout takes at least 7.5 s; 12 s
        // allows one attempt but not two, which would take 15 s.
        QVERIFY2(elapsed.elapsed() < 12'000, qPrintable(QString::number(elapsed.elapsed())));
        // Every file still gets its own failed outcome, in folder order, even though only one
        // connection was tried.
        QCOMPARE(failedFiles, (QStringList{"far/a.txt", "far/b.txt", "far/sub/c.txt"}));
        const TransferRecord entry = service().activity().first();
        QCOMPARE(entry.status(), TransferStatus::failed);
        QCOMPARE(entry.filesFailed(), 3);
        QVERIFY2(entry.message()->startsWith("3 of 3 files failed: ") &&
                     entry.message()->contains(reason),
                 qPrintable(*entry.message()));
    }

    void answerStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("message"); // of a failed entry; $URI is the upload's URL
        // Any 2xx answer counts as sent, whatever its body, even text that is not UTF-8.
        QTest::newRow("204") << 204 << QByteArray() << true << QString();
        QTest::newRow("299") << 299 << QByteArray("fine") << true << QString();
        QTest::newRow("2xx not UTF-8") << 200 << QByteArray("\xff\xfe") << true << QString();
        // A failed answer's message is its body followed by ", uri = " and the URL, so an empty
        // body leaves the message starting with the comma.
        QTest::newRow("404") << 404 << QByteArray() << false << QStringLiteral(", uri = $URI");
        QTest::newRow("302") << 302 << QByteArray("moved") << false
                             << QStringLiteral("moved, uri = $URI");
        // A failed answer whose body is not UTF-8 gets this fixed message with no URL.
        QTest::newRow("answer not UTF-8") << 500 << QByteArray("\xff\xfe") << false
                                          << QStringLiteral("the answer is not valid UTF-8 text");
    }
    void answerStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, sent);
        QFETCH(QString, message);
        FakeReceiver receiver;
        receiver.queueAnswer(status, body);
        send(receiver.peer(), {writeFile(m_files, "f.bin", "x")});
        const auto entry = service().activity().first();
        QCOMPARE(entry.status(), sent ? TransferStatus::sent : TransferStatus::failed);
        // $URI is filled in with the peer's transfer port, which is the port the message is
        // expected to name.
        const auto expected =
            sent ? std::optional<QString>()
                 : message.replace(QStringLiteral("$URI"), uri(receiver.peer().transferPort()));
        QCOMPARE(entry.message(), expected);
    }

    // An empty file is still uploaded and recorded with 0 bytes rather than none.
    void emptyFileIsSentWithLengthZero()
    {
        FakeReceiver receiver;
        send(receiver.peer(), {writeFile(m_files, "empty", "")});
        QCOMPARE(receiver.requests.size(), 1);
        QCOMPARE(receiver.requests.first().header("content-length"), QByteArray("0"));
        QCOMPARE(receiver.requests.first().body, QByteArray());
        QCOMPARE(service().activity().first().bytes(), std::optional<qint64>(0));
        QCOMPARE(service().activity().first().status(), TransferStatus::sent);
    }

    // Sizes around the pieces, each arriving whole: a body of more than one piece is sent by
    // sendfile unless the copy path is forced (TOVARO_COPY_PATH), the rest is copied through
    // Qt's buffer.
    void fileArrivesWhole_data()
    {
        // The rows sit around the 256 KiB piece: below it, at it, one byte over, and lengths that
        // do not end on a piece.
        QTest::addColumn<qint64>("size");
        QTest::newRow("1 byte") << qint64(1);
        QTest::newRow("one piece") << qint64(256 * 1024);
        QTest::newRow("one piece and a byte") << qint64(256 * 1024 + 1);
        QTest::newRow("not a multiple of a piece") << qint64(5 * 256 * 1024 + 4097);
        QTest::newRow("several MiB") << qint64(3 * 1024 * 1024 + 17);
    }
    void fileArrivesWhole()
    {
        QFETCH(qint64, size);
        // The values change with position, repeating every 253 bytes, which never lines up with
        // 256 KiB, so a misplaced or repeated piece would change the body.
        QByteArray content(size, '\0');
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 31 % 253);
        FakeReceiver receiver;
        // The kernel counter only grows, so the amount this upload moved is the difference.
        const qint64 movedBefore = KernelCopy::movedBytes();
        send(receiver.peer(), {writeFile(m_files, "large.bin", content)});
        QCOMPARE(service().activity().first().status(), TransferStatus::sent);
        QVERIFY(receiver.requests.first().body == content);
        // For example, 256 KiB exactly moves nothing by the kernel, while 256 KiB + 1 moves all
        // 262145 bytes when kernel copy is enabled.
        const bool byKernel = KernelCopy::enabled() && size > 256 * 1024;
        QCOMPARE(KernelCopy::movedBytes() - movedBefore, byKernel ? size : 0);
    }

    // The receiver changes the file once its first piece has arrived.
    void fileChangingLengthFails_data()
    {
        QTest::addColumn<bool>("grow");
        QTest::newRow("shrinks") << false;
        QTest::newRow("grows") << true;
    }
    void fileChangingLengthFails()
    {
        QFETCH(bool, grow);
        // At 16 MiB, much of the file is still unsent when the first piece arrives.
        const QString path = writeFile(m_files, "changing.bin", QByteArray(16 << 20, 'x'));
        FakeReceiver receiver;
        // After the first piece, the file is either cut down to 1024 bytes or grown by four bytes
        // while it is being sent.
        receiver.onFirstPiece([&] {
            QFile file(path);
            if (grow) {
                QVERIFY(file.open(QIODevice::Append));
                file.write("more");
            } else {
                QVERIFY(file.resize(1024));
            }
        });
        // next.txt comes after the changing file and must still be sent.
        send(receiver.peer(), {path, writeFile(m_files, "next.txt", "next")});
        const auto entries = service().activity();
        QCOMPARE(entries[1].status(), TransferStatus::failed);
        // Bytes keep the length found before sending, 16777216, not the new length.
        QCOMPARE(entries[1].bytes(), std::optional<qint64>(16 << 20));
        QVERIFY2(entries[1].message()->contains(grow ? "longer" : "shorter"),
                 qPrintable(*entries[1].message()));
        QCOMPARE(entries[0].message(), std::nullopt);
        QCOMPARE(entries[0].status(), TransferStatus::sent);
    }

    // Each file tries on its own and fails with a message that names the refusal, giving two
    // failed entries.
    void refusedConnectionFails()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        const NearbyPeer peer(QStringLiteral("p"), QStringLiteral("Gone"), PeerPlatform::unknown,
                              QHostAddress::LocalHost, port, QDateTime());
        send(peer, {writeFile(m_files, "a.txt", "a"), writeFile(m_files, "b.txt", "b")});
        QCOMPARE(service().activity().size(), 2);
        for (const auto &entry : service().activity()) {
            QCOMPARE(entry.status(), TransferStatus::failed);
            QVERIFY2(entry.message()->contains("refused"), qPrintable(*entry.message()));
        }
    }

    void silentPeerFailsAfterTheConnectTimeout()
    {
        SilentPort silent;
        const NearbyPeer peer(QStringLiteral("p"), QStringLiteral("Silent"), PeerPlatform::unknown,
                              QHostAddress::LocalHost, silent.port(), QDateTime());
        QElapsedTimer elapsed;
        elapsed.start();
        send(peer, {writeFile(m_files, "a.txt", "a")});
        // Failing sooner than 7.5 s would mean the connect timeout is shorter than that.
        QVERIFY2(elapsed.elapsed() >= 7500, qPrintable(QString::number(elapsed.elapsed())));
        const auto entry = service().activity().first();
        QCOMPARE(entry.status(), TransferStatus::failed);
        QVERIFY2(entry.message()->contains("timed out"), qPrintable(*entry.message()));
    }

    // Both calls are started before either is awaited, so they run at the same time against one
    // receiver and both must succeed.
    void overlappingCallsRunIndependently()
    {
        FakeReceiver receiver;
        auto first = service().sendFiles(receiver.peer(), {writeFile(m_files, "1.txt", "1")});
        auto second = service().sendFiles(receiver.peer(), {writeFile(m_files, "2.txt", "2")});
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(receiver.requests.size(), 2);
        for (const auto &entry : service().activity())
            QCOMPARE(entry.status(), TransferStatus::sent);
    }
};

// Runs the tests with a Qt core application and no GUI.
QTEST_GUILESS_MAIN(TestSender)
#include "tst_sender.moc"
