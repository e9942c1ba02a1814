// The activity list: newest first, at most 30 entries, replacements in place, and copies
// that do not follow later changes.
#include "services/activity_log.h"

#include <QTest>

namespace {

// Record n has id "id-n", is created n seconds after the epoch and has n bytes.
TransferRecord outgoing(int n)
{
    return TransferRecord(QStringLiteral("id-%1").arg(n), QStringLiteral("file-%1").arg(n),
                          QStringLiteral("Peer"), TransferDirection::outgoing,
                          TransferStatus::sending, QDateTime::fromSecsSinceEpoch(n), n);
}

QStringList ids(const QList<TransferRecord> &records)
{
    QStringList result;
    for (const auto &record : records)
        result.append(record.id());
    return result;
}

} // namespace

class TestActivityLog : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheThirtyNewest()
    {
        // The log on its own, without the service or its notifications.
        ActivityLog log;
        QVERIFY(log.records().isEmpty());
        // The 31st add pushes id-1, the oldest, out.
        for (int n = 1; n <= 31; ++n)
            log.add(outgoing(n));
        const auto list = log.records();
        QCOMPARE(list.size(), 30);
        QCOMPARE(list.first().id(), QStringLiteral("id-31"));
        QCOMPARE(list.last().id(), QStringLiteral("id-2"));
    }

    void replaceKeepsPositionAndEarlierCopies()
    {
        ActivityLog log;
        for (int n = 1; n <= 6; ++n)
            log.add(outgoing(n));
        // Taken before the replace, this copy must not see the new status.
        const auto before = log.records();

        const auto sent = outgoing(3).copyWith(TransferStatus::sent);
        // The record with the same id is swapped in place; ids and their order stay unchanged.
        log.replace(sent);

        const auto after = log.records();
        QCOMPARE(ids(after), ids(before));
        // Index 3 of id-6 … id-1 is id-3.
        QCOMPARE(after.at(3), sent);
        QCOMPARE(after.at(3).createdAt(), outgoing(3).createdAt());
        QCOMPARE(after.at(3).bytes(), outgoing(3).bytes());
        QCOMPARE(before.at(3).status(), TransferStatus::sending);
    }

    void replaceOfAPushedOutEntryGoesToTheFront()
    {
        ActivityLog log;
        log.add(outgoing(0));
        // With id-0 first, 30 more adds push it out.
        for (int n = 1; n <= 30; ++n)
            log.add(outgoing(n));
        QVERIFY(!ids(log.records()).contains(QStringLiteral("id-0")));

        const auto failed = outgoing(0).copyWith(TransferStatus::failed, QStringLiteral("gone"));
        // An id that is no longer listed comes back at the front, and id-1 is dropped to keep 30.
        log.replace(failed);

        const auto list = log.records();
        QCOMPARE(list.size(), 30);
        QCOMPARE(list.first(), failed);
        QCOMPARE(list.last().id(), QStringLiteral("id-2"));
    }
};

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestActivityLog)
#include "tst_activity_log.moc"
