// The activity list: newest first, at most 30 entries, replacements in place, one
// notification per change, and copies that do not follow later changes.
#include "support/test_service.h"

#include <QTest>

struct ActivityTestAccess
{
    static void add(NearbyTransferService &service, const TransferRecord &record)
    {
        service.addActivity(record);
    }
    static void replace(NearbyTransferService &service, const TransferRecord &record)
    {
        service.replaceActivity(record);
    }
};

namespace {

// Record n has id "id-n", is created n seconds after the epoch and has n bytes, so ids and times
// rise with n.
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

class TestActivity : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheThirtyNewest()
    {
        TestService test;
        QVERIFY(test.service.activity().isEmpty());
        // Each add notifies exactly once; the 31st pushes id-1 out.
        for (int n = 1; n <= 31; ++n) {
            ActivityTestAccess::add(test.service, outgoing(n));
            QCOMPARE(test.notifications, n);
        }
        const auto list = test.service.activity();
        QCOMPARE(list.size(), 30);
        // Newest first: id-31 down to id-2.
        QCOMPARE(list.first().id(), QStringLiteral("id-31"));
        QCOMPARE(list.last().id(), QStringLiteral("id-2"));
    }

    void replaceKeepsPositionAndEarlierCopies()
    {
        TestService test;
        for (int n = 1; n <= 6; ++n)
            ActivityTestAccess::add(test.service, outgoing(n));
        // A copy taken before the replace; it must keep the old status.
        const auto before = test.service.activity();
        const int notifications = test.notifications;

        // copyWith changes only the status; id, creation time and byte count carry over, as the
        // following checks show.
        const auto sent = outgoing(3).copyWith(TransferStatus::sent);
        ActivityTestAccess::replace(test.service, sent);

        const auto after = test.service.activity();
        QCOMPARE(test.notifications, notifications + 1);
        QCOMPARE(ids(after), ids(before));
        // In the newest-first list id-6 … id-1, index 3 holds id-3.
        QCOMPARE(after.at(3), sent);
        QCOMPARE(after.at(3).createdAt(), outgoing(3).createdAt());
        QCOMPARE(after.at(3).bytes(), outgoing(3).bytes());
        QCOMPARE(before.at(3).status(), TransferStatus::sending);
    }

    void replaceOfAPushedOutEntryGoesToTheFront()
    {
        TestService test;
        ActivityTestAccess::add(test.service, outgoing(0));
        // These 30 adds fill the list and push id-0 out.
        for (int n = 1; n <= 30; ++n)
            ActivityTestAccess::add(test.service, outgoing(n));
        QVERIFY(!ids(test.service.activity()).contains(QStringLiteral("id-0")));
        const int notifications = test.notifications;

        const auto failed = outgoing(0).copyWith(TransferStatus::failed, QStringLiteral("gone"));
        // Replacing an id no longer listed puts it at the front and drops the oldest to stay at
        // 30: id-1 goes, leaving id-2 last.
        ActivityTestAccess::replace(test.service, failed);

        const auto list = test.service.activity();
        QCOMPARE(test.notifications, notifications + 1);
        QCOMPARE(list.size(), 30);
        QCOMPARE(list.first(), failed);
        QCOMPARE(list.last().id(), QStringLiteral("id-2"));
    }
};

// A guiless main, as the test needs no windows.
QTEST_GUILESS_MAIN(TestActivity)
#include "tst_activity.moc"
