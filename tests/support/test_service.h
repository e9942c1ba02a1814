#pragma once

#include "services/nearby_transfer_service.h"
#include "support/fake_standard_folders.h"
#include "support/manual_clock.h"

#include <QCoroTask>

// A service with fake folders, a manual clock and a recorder for started programs, plus a
// listener that counts notifications.
struct TestService
{
    TestService();

    // Where received files land (Downloads exists in the fake folders), and what is in it,
    // hidden and odd files included, sorted by name.
    QString inbox() const;
    QStringList inboxFiles() const;

    FakeStandardFolders folders;
    ManualClock clock;
    QList<QStringList> startedPrograms; // each: program, then its arguments
    NearbyTransferService service;
    int notifications = 0;
};

// Runs a coroutine to its end inside the test, spinning the event loop meanwhile.
template<typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

