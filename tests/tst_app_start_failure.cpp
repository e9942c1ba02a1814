// A desktop program that cannot bring up its application ends with a failure instead of
// running on without a window.
#include "app_entry.h"
#include "facilities/facility_registry.h"

#include "detached_task.h"

#include <QQuickView>
#include <QTest>
#include <QTimer>

class TestAppStartFailure : public QObject
{
    Q_OBJECT

private slots:
    void missingFacilityEndsTheEventLoopWithStatusOne()
    {
        FacilityRegistry nothingRegistered;
        QQuickView view;
        QTimer::singleShot(0, [&] { startDetached(runAppOrExit(nothingRegistered, view)); });
        // A safety net: a program that lingers is the fault this test is for.
        QTimer::singleShot(10'000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 1);
        QVERIFY(!view.isVisible());
    }
};

QTEST_MAIN(TestAppStartFailure)
#include "tst_app_start_failure.moc"
