#pragma once

#include <QCoroTask>
#include "log.h"

#include <exception>

// Runs a task that nobody waits for. A failure inside it has no caller to go to, so it goes to
// the debug log instead of vanishing with the task. The task must not outlive what it touches.
inline void startDetached(QCoro::Task<> task)
{
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &error) {
            Log::warning(QStringLiteral("unhandled error: ") + QString::fromUtf8(error.what()));
        }
    }(std::move(task));
}
