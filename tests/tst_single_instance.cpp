// One desktop program per user: the first start listens, a later one hands over and the first
// is asked to come to the front, and what a crashed instance left does not block a start.
#include "single_instance.h"

#include <QFile>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <future>

#include <unistd.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void laterStartHandsOverToTheRunningOne()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QCOMPARE(first.claim(), SingleInstance::Role::primary);
        QSignalSpy activations(&first, &SingleInstance::activationRequested);

        // The later start blocks as a program's start-up does, so it runs beside the loop.
        auto second =
            std::async(std::launch::async, [&] { return SingleInstance(folder.path()).claim(); });
        QTRY_VERIFY(second.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(second.get(), SingleInstance::Role::handedOver);
        QTRY_COMPARE(activations.size(), 1);
    }

    void leftoversOfACrashedInstanceDoNotBlock()
    {
        QTemporaryDir folder;
        const QString uid = QString::number(::getuid());
        // A socket file nobody listens on, and a lock naming a process that is gone.
        QFile socket(folder.filePath(QStringLiteral("tovaro-%1.socket").arg(uid)));
        QVERIFY(socket.open(QIODevice::WriteOnly));
        socket.close();
        QFile lock(folder.filePath(QStringLiteral("tovaro-%1.lock").arg(uid)));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("2147483\n" + QCoreApplication::applicationName().toUtf8() + '\n' +
                   QSysInfo::machineHostName().toUtf8() + '\n');
        lock.close();

        SingleInstance next(folder.path());
        QCOMPARE(next.claim(), SingleInstance::Role::primary);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
