// The receiver's memory of folders coming in: bounded, the oldest forgotten first, a cancelled
// one too, and a folder with a file under way kept while another can go.
#include "services/incoming_folders.h"

#include <QTest>

namespace {

TransferRecord file(const QString &id, TransferStatus status)
{
    return TransferRecord(id, QStringLiteral("album/a.txt"), QStringLiteral("ada"),
                          TransferDirection::incoming, status,
                          QDateTime::fromSecsSinceEpoch(1'700'000'000), 1);
}

IncomingFolders::Key key(int n)
{
    return {QStringLiteral("127.0.0.1"), QByteArray::number(n)};
}

} // namespace

class TestIncomingFolders : public QObject
{
    Q_OBJECT

private slots:
    void oldestAreForgottenFirst_data()
    {
        QTest::addColumn<bool>("underWay"); // the first folder's file still coming
        QTest::newRow("idle") << false;
        QTest::newRow("a file under way") << true;
    }
    void oldestAreForgottenFirst()
    {
        QFETCH(bool, underWay);
        IncomingFolders folders;
        const TransferRecord first =
            folders.fileProgressed(key(0), file(QStringLiteral("f0"), TransferStatus::receiving));
        if (!underWay)
            folders.fileEnded(key(0), file(QStringLiteral("f0"), TransferStatus::received));
        QVERIFY(folders.cancel(first.id()));
        const TransferRecord second =
            folders.fileEnded(key(1), file(QStringLiteral("f1"), TransferStatus::received));
        QVERIFY(folders.cancel(second.id()));
        for (int n = 2; n <= IncomingFolders::limit; ++n)
            folders.fileEnded(key(n), file(QStringLiteral("f%1").arg(n), TransferStatus::received));

        // One folder too many: the oldest without a file under way went.
        QCOMPARE(folders.isCancelled(key(0)), underWay);
        QCOMPARE(folders.isCancelled(key(1)), !underWay);
        QCOMPARE(folders.cancel(first.id()).has_value(), underWay);
    }
};

QTEST_GUILESS_MAIN(TestIncomingFolders)
#include "tst_incoming_folders.moc"
