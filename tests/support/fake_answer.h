#pragma once

#include <QCoroTask>
#include <QCoroTimer>

#include <chrono>

// Fakes answer every request on a later turn of the event loop, as a platform does, so a
// caller that forgets to wait for an answer shows up in the order of requests.
inline QCoro::Task<> laterTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
}
