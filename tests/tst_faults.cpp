// Faults around a transfer: the inbox's file system fills up, the inbox folder goes away, the
// receiver is paused halfway, the peer dies halfway. Each must end in a clear state (a 500
// and no file, or a failed entry with its reason) and the next transfer must work.
//
// The test runs in a mount namespace of its own, so the small file systems it mounts are
// seen by nobody else.
#include "support/http_test_client.h"
#include "support/test_files.h"
#include "support/test_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sched.h>
#include <sys/mount.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

NearbyPeer peerAt(quint16 port)
{
    return NearbyPeer(QStringLiteral("peer"), QStringLiteral("Peer"), PeerPlatform::unknown,
                      QHostAddress::LocalHost, port, QDateTime::currentDateTime());
}

QString writeFile(const QString &folder, const QString &name, qint64 size)
{
    return writeSparseTestFile(QDir(folder).filePath(name), size);
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_receiver;
    QString m_mounted;
    QTemporaryDir m_outbox;

    NearbyTransferService &receiver() { return m_receiver->service; }
    QString inbox() const { return m_receiver->inbox(); }
    QStringList inboxFiles() const { return m_receiver->inboxFiles(); }
    quint16 port() { return quint16(receiver().transferPort()); }
    HttpAnswer upload(const QString &name, qint64 size)
    {
        return await(
            exchangeRaw(port(), transferRequest(QByteArray(size, 'z'), encodeHeaderText(name))));
    }
    void startReceiver()
    {
        await(receiver().start());
        QVERIFY(receiver().running());
    }

private slots:
    void init() { m_receiver = std::make_unique<TestService>(); }
    void cleanup()
    {
        m_receiver.reset();
        if (!m_mounted.isEmpty())
            ::umount2(qPrintable(m_mounted), MNT_DETACH);
        m_mounted.clear();
    }

    // A reception that cannot fit is refused with the reason and writes nothing, so the space
    // is there for the next one. (A chunked body that fills the disk as it comes is in
    // tst_receiver.)
    void inboxTooSmall()
    {
        const QString downloads = m_receiver->folders.path(QStringLiteral("Downloads"));
        QVERIFY(QDir().mkpath(downloads));
        QVERIFY2(::mount("tovaro-test", qPrintable(downloads), "tmpfs", 0, "size=1m") == 0,
                 std::strerror(errno));
        m_mounted = downloads;
        startReceiver();

        const auto full = upload(QStringLiteral("big.bin"), 3 * 1024 * 1024);
        QCOMPARE(full.status, 500);
        QVERIFY2(full.body.startsWith("not enough space in the inbox: 3.1 MB needed"), full.body);
        QCOMPARE(inboxFiles(), QStringList());
        QCOMPARE(receiver().activity().first().status(), TransferStatus::failed);

        // Would not fit if the refused reception had left bytes behind.
        QCOMPARE(upload(QStringLiteral("fits.bin"), 700 * 1024).status, 200);
        QCOMPARE(inboxFiles(), QStringList{"fits.bin"});
    }

    // The inbox removed while running is made again by the next reception; something that is
    // not a folder in its place is a clear failure until it is gone.
    void inboxGoneWhileRunning()
    {
        startReceiver();
        QVERIFY(QDir(inbox()).removeRecursively());
        QCOMPARE(upload(QStringLiteral("after.txt"), 10).status, 200);
        QCOMPARE(inboxFiles(), QStringList{"after.txt"});

        QVERIFY(QDir(inbox()).removeRecursively());
        QFile blocker(inbox());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto blocked = upload(QStringLiteral("blocked.txt"), 10);
        QCOMPARE(blocked.status, 500);
        QVERIFY2(blocked.body.contains("inbox"), blocked.body);
        QVERIFY(QFile::remove(inbox()));
        QCOMPARE(upload(QStringLiteral("again.txt"), 10).status, 200);
    }

    // The receiver is paused while a file streams in: the sender's entry fails with a reason,
    // the receiver keeps nothing, and once started again it takes the next file.
    void receiverPausedMidReception()
    {
        startReceiver();
        TestService sender;
        const QString big = writeFile(m_outbox.path(), QStringLiteral("big.bin"), 512 << 20);
        QVERIFY(!big.isEmpty());

        // Checked on every turn of the event loop, so the pause lands mid-stream.
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (openFilesIn(receiver().inboxPath()) > 0) {
                watch.stop();
                receiver().stop();
            }
        });
        watch.start();
        await(sender.service.sendFiles(peerAt(port()), {big}));
        const auto failed = sender.service.activity().first();
        QCOMPARE(failed.status(), TransferStatus::failed);
        QVERIFY(!failed.message().value_or(QString()).isEmpty());
        QTRY_COMPARE(inboxFiles(), QStringList());
        // The receiver's entry ended failed when the pause cut it off.
        QCOMPARE(receiver().activity().size(), 1);
        QCOMPARE(receiver().activity().first().status(), TransferStatus::failed);

        startReceiver();
        const QString small = writeFile(m_outbox.path(), QStringLiteral("small.bin"), 1000);
        await(sender.service.sendFiles(peerAt(port()), {small}));
        QCOMPARE(sender.service.activity().first().status(), TransferStatus::sent);
        QCOMPARE(inboxFiles(), QStringList{"small.bin"});
    }

    // Both ends of one transfer under way: progress on both sides ends exactly at the file's
    // size; an upload cancelled by its sender ends "Cancelled" on its side and failed on the
    // receiver's, leaves nothing there, and the next file of the batch still goes.
    void progressEndsAtTheSizeAndCancelStopsOneFile()
    {
        startReceiver();
        TestService sender;
        const QString big = writeFile(m_outbox.path(), QStringLiteral("big.bin"), 256 << 20);
        const QString small = writeFile(m_outbox.path(), QStringLiteral("small.bin"), 1000);
        QList<TransferRecord> updates;
        connect(&sender.service, &NearbyTransferService::transferRecorded, this,
                [&](const TransferRecord &record) {
                    updates.append(record);
                    if (record.fileName() == u"big.bin" && record.transferred() > 0 &&
                        record.isActive())
                        sender.service.cancelTransfer(record.id());
                });
        await(sender.service.sendFiles(peerAt(port()), {big, small}));

        const auto entries = sender.service.activity();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(1).fileName(), QStringLiteral("big.bin"));
        QCOMPARE(entries.at(1).status(), TransferStatus::failed);
        QCOMPARE(entries.at(1).message(), QStringLiteral("Cancelled"));
        QCOMPARE(entries.at(0).status(), TransferStatus::sent);
        QCOMPARE(entries.at(0).transferred(), 1000);
        // Progress was reported on the way, and never beyond the size.
        QVERIFY(std::any_of(updates.begin(), updates.end(), [](const TransferRecord &r) {
            return r.status() == TransferStatus::sending && r.transferred() > 0;
        }));
        for (const auto &update : updates)
            QVERIFY(update.transferred() <= update.bytes().value_or(0));

        QTRY_COMPARE(inboxFiles(), QStringList{"small.bin"});
        QTRY_COMPARE(receiver().activity().size(), 2);
        QCOMPARE(receiver().activity().at(0).transferred(), 1000);
        // The cut-off file's end may be noticed after the next file is in: the bytes still
        // under way are taken first.
        QTRY_COMPARE(receiver().activity().at(1).status(), TransferStatus::failed);
    }

    // The receiving user cancels a folder halfway: the file under way is cut off there, the
    // sender's next file is refused, and the sender stops the folder without trying the rest.
    void receiverCancelsAFolder()
    {
        startReceiver();
        TestService sender;
        const QString album = m_outbox.filePath(QStringLiteral("album"));
        writeFile(album, QStringLiteral("1.txt"), 1000);
        for (const QString &name :
             {QStringLiteral("2.bin"), QStringLiteral("3.bin"), QStringLiteral("4.bin")})
            writeFile(album, name, 64 << 20);
        connect(&receiver(), &NearbyTransferService::folderFileRecorded, this,
                [&](const TransferRecord &file) {
                    if (file.fileName() != u"album/2.bin" || !file.isActive())
                        return;
                    // As a click would come: on a later turn of the event loop.
                    QTimer::singleShot(0, this, [&] {
                        receiver().cancelTransfer(receiver().activity().first().id());
                    });
                });
        QStringList attempted;
        connect(&sender.service, &NearbyTransferService::folderFileRecorded, this,
                [&](const TransferRecord &file) {
                    if (!file.isActive())
                        attempted << file.fileName();
                });
        await(sender.service.sendFiles(peerAt(port()), {album}));

        const TransferRecord sent = sender.service.activity().first();
        QCOMPARE(sent.status(), TransferStatus::failed);
        QCOMPARE(sent.message(), QStringLiteral("Cancelled by the receiver"));
        QCOMPARE(sent.filesSent(), 1);
        QCOMPARE(attempted, (QStringList{"album/1.txt", "album/2.bin", "album/3.bin"}));
        QTRY_COMPARE(openFilesIn(inbox()), 0);
        QCOMPARE(QDir(inbox() + "/album").entryList(QDir::Files), QStringList{"1.txt"});
        QCOMPARE(receiver().activity().size(), 1);
        QTRY_COMPARE(receiver().activity().first().message(), QStringLiteral("Cancelled"));
    }

    // The peer dies halfway through a send (its connection reset): a failed entry with the
    // reason, and the next file goes to a live peer.
    void peerKilledMidSend()
    {
        startReceiver();
        QTcpServer dying;
        QVERIFY(dying.listen(QHostAddress::LocalHost));
        connect(&dying, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = dying.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                static qint64 taken = 0;
                taken += socket->readAll().size();
                if (taken > 1024 * 1024)
                    socket->abort();
            });
        });
        TestService sender;
        const QString big = writeFile(m_outbox.path(), QStringLiteral("big.bin"), 64 << 20);
        await(sender.service.sendFiles(peerAt(dying.serverPort()), {big}));
        const auto failed = sender.service.activity().first();
        QCOMPARE(failed.status(), TransferStatus::failed);
        QVERIFY(!failed.message().value_or(QString()).isEmpty());

        const QString small = writeFile(m_outbox.path(), QStringLiteral("small.bin"), 1000);
        await(sender.service.sendFiles(peerAt(port()), {small}));
        QCOMPARE(sender.service.activity().first().status(), TransferStatus::sent);
        QCOMPARE(inboxFiles(), QStringList{"small.bin"});
    }
};

int main(int argc, char **argv)
{
    // Before any thread exists: a private copy of the mount table for this process.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
        std::perror("tst_faults: a mount namespace of its own");
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
