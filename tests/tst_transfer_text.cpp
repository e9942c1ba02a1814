// What a transfer row says: sizes at the edges of their units, progress with and without a
// total or a speed, and long waits.
#include "models/transfer_text.h"

#include <QTest>

namespace {

// Builds a record with a fixed id, file name, peer and timestamp, so each row differs only in
// status, total, bytes moved and speed. The total is optional, so a row can leave it unknown.
TransferRecord record(TransferStatus status, std::optional<qint64> bytes, qint64 transferred = 0,
                      double bytesPerSecond = 0)
{
    // The direction follows from the status: receiving and received are incoming, and every other
    // status, failed included, is outgoing.
    const auto direction = status == TransferStatus::receiving || status == TransferStatus::received
                               ? TransferDirection::incoming
                               : TransferDirection::outgoing;
    return TransferRecord(QStringLiteral("r1"), QStringLiteral("a.bin"), QStringLiteral("studio"),
                          direction, status, QDateTime::fromSecsSinceEpoch(1'700'000'000), bytes)
        .withProgress(transferred, bytesPerSecond);
}

} // namespace

// Registering the metatype lets addColumn and QFETCH carry whole records as a data column.
Q_DECLARE_METATYPE(TransferRecord)

class TestTransferText : public QObject
{
    Q_OBJECT

private slots:
    void size_data();
    void size();
    void speed_data();
    void speed();
    void status_data();
    void status();
    void folderFailure();
    void fraction();
};

// Units are decimal (1000, not 1024) with one decimal place. 999949 bytes is 999.949 kB, shown as
// 999.9 kB, while 999950 rounds to 1000.0 kB and is therefore shown as 1.0 MB.
void TestTransferText::size_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("last byte count") << qint64(999) << "999 B";
    QTest::newRow("first kB") << qint64(1000) << "1.0 kB";
    QTest::newRow("kB rounds down") << qint64(12'349) << "12.3 kB";
    QTest::newRow("last kB") << qint64(999'949) << "999.9 kB";
    QTest::newRow("rounds up into MB") << qint64(999'950) << "1.0 MB";
    QTest::newRow("MB") << qint64(50'000'000) << "50.0 MB";
    // 999960000 bytes is 999.96 MB, which rounds to 1000.0 and so moves up to 1.0 GB.
    QTest::newRow("rounds up into GB") << qint64(999'960'000) << "1.0 GB";
    QTest::newRow("GB") << qint64(4'700'000'000) << "4.7 GB";
}

void TestTransferText::size()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(TransferText::size(bytes), text);
}

void TestTransferText::speed_data()
{
    QTest::addColumn<double>("bytesPerSecond");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << 512.0 << "512 B/s";
    QTest::newRow("rounds into kB") << 999.6 << "1.0 kB/s";
    QTest::newRow("one decimal below ten") << 4'840'000.0 << "4.8 MB/s";
    QTest::newRow("whole from ten") << 9'960'000.0 << "10 MB/s";
    QTest::newRow("whole") << 48'400'000.0 << "48 MB/s";
    // 999600000 B/s is 999.6 MB/s; rounded to a whole number that is 1000, so it is shown as 1.0
    // GB/s.
    QTest::newRow("whole rounds into the next unit") << 999'600'000.0 << "1.0 GB/s";
}

void TestTransferText::speed()
{
    QFETCH(double, bytesPerSecond);
    QFETCH(QString, text);
    QCOMPARE(TransferText::speed(bytesPerSecond), text);
}

// Parts are joined with a middle dot: bytes (as "of" the total when it is known), the speed when
// it is nonzero, and the time left only when both are known. Finished rows lead with Sent or
// Received and add the size only when it is known.
void TestTransferText::status_data()
{
    using S = TransferStatus;
    QTest::addColumn<TransferRecord>("record");
    QTest::addColumn<QString>("text");
    // 37.7 MB remain at 48 MB/s, about 0.79 s, which is shown as 1 s.
    QTest::newRow("sending, all known") << record(S::sending, 50'000'000, 12'300'000, 48'000'000)
                                        << "12.3 MB of 50.0 MB · 48 MB/s · 1 s left";
    // 37.7 MB at 18 MB/s is about 2.09 s, shown as 3 s, so time left is rounded up rather than to
    // the nearest second.
    QTest::newRow("time left counts up") << record(S::sending, 50'000'000, 12'300'000, 18'000'000)
                                         << "12.3 MB of 50.0 MB · 18 MB/s · 3 s left";
    QTest::newRow("no speed yet") << record(S::receiving, 50'000'000, 0) << "0 B of 50.0 MB";
    QTest::newRow("unknown total")
        << record(S::receiving, std::nullopt, 12'300'000, 48'000'000) << "12.3 MB · 48 MB/s";
    QTest::newRow("unknown total, no speed")
        << record(S::sending, std::nullopt, 12'300'000) << "12.3 MB";
    // 1 GB at 5 MB/s takes 200 s, that is 3 min 20 s, which is shown rounded up as 4 min.
    QTest::newRow("minutes left") << record(S::sending, 1'000'000'000, 0, 5'000'000)
                                  << "0 B of 1.0 GB · 5.0 MB/s · 4 min left";
    // 39 GB remain at 5 MB/s, which is 7800 s, exactly 2 h 10 min.
    QTest::newRow("hours left") << record(S::receiving, 40'000'000'000, 1'000'000'000, 5'000'000)
                                << "1.0 GB of 40.0 GB · 5.0 MB/s · 2 h 10 min left";
    QTest::newRow("sent with size") << record(S::sent, 50'000'000) << "Sent · 50.0 MB";
    QTest::newRow("received with size") << record(S::received, 999) << "Received · 999 B";
    QTest::newRow("finished, size unknown") << record(S::sent, std::nullopt) << "Sent";
    QTest::newRow("failed keeps its label") << record(S::failed, 50'000'000) << "Failed";
    // The count shown is the sum of withFiles' second and third arguments: 11 plus 1 makes "12 of
    // 340".
    QTest::newRow("folder under way")
        << record(S::sending, 50'000'000, 12'300'000, 48'000'000).withFiles(340, 11, 1)
        << "12 of 340 files · 12.3 MB of 50.0 MB · 48 MB/s · 1 s left";
    // With a total of one, the noun is singular.
    QTest::newRow("folder of one file")
        << record(S::sending, 10, 0).withFiles(1, 0, 0) << "0 of 1 file · 0 B of 10 B";
    QTest::newRow("folder sent") << record(S::sent, 50'000'000).withFiles(340, 340, 0)
                                 << "Sent · 340 files · 50.0 MB";
    QTest::newRow("folder failed")
        << record(S::failed, 50'000'000).withFiles(340, 338, 2) << "Failed";
    // An incoming folder with an unknown total shows a bare file count, with no "of".
    QTest::newRow("folder coming in")
        << record(S::receiving, std::nullopt, 12'300'000, 48'000'000).withFiles(12, 12, 0)
        << "12 files · 12.3 MB · 48 MB/s";
    QTest::newRow("folder coming in, first file")
        << record(S::receiving, std::nullopt, 500).withFiles(0, 0, 0) << "0 files · 500 B";
    QTest::newRow("folder received")
        << record(S::received, 40'100'000).withFiles(1, 1, 0) << "Received · 1 file · 40.1 MB";
}

// folderFailure picks singular or plural from the total. incomingFolderFailure has no total, so it
// picks them from the failed count.
void TestTransferText::folderFailure()
{
    QCOMPARE(TransferText::folderFailure(2, 340, QStringLiteral("Connection refused")),
             QStringLiteral("2 of 340 files failed: Connection refused"));
    QCOMPARE(TransferText::folderFailure(1, 1, QStringLiteral("Cancelled")),
             QStringLiteral("1 of 1 file failed: Cancelled"));
    QCOMPARE(TransferText::incomingFolderFailure(2, QStringLiteral("disk full")),
             QStringLiteral("2 files failed: disk full"));
    QCOMPARE(TransferText::incomingFolderFailure(1, QStringLiteral("Cancelled")),
             QStringLiteral("1 file failed: Cancelled"));
}

void TestTransferText::status()
{
    QFETCH(TransferRecord, record);
    QFETCH(QString, text);
    QCOMPARE(TransferText::status(record), text);
}

// The fraction is bytes moved over the total, so 12.5 MB of 50 MB gives 0.25. An unknown total
// gives no fraction, a zero total gives 0.0 rather than a division by zero, and the result is
// capped at 1.0.
void TestTransferText::fraction()
{
    using S = TransferStatus;
    QCOMPARE(TransferText::fraction(record(S::sending, 50'000'000, 12'500'000)), 0.25);
    QCOMPARE(TransferText::fraction(record(S::receiving, std::nullopt, 12'500'000)), std::nullopt);
    QCOMPARE(TransferText::fraction(record(S::receiving, 0)), 0.0);
    // A file that grew while it was read must not run the bar past its end.
    QCOMPARE(TransferText::fraction(record(S::sending, 100, 150)), 1.0);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTransferText)
#include "tst_transfer_text.moc"
