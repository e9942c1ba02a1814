#include "termination_signal.h"

#include <QCoroTimer>

#include <chrono>
#include <csignal>

namespace {

volatile std::sig_atomic_t signalled = 0;

void noteSignal(int number)
{
    signalled = 1;
    std::signal(number, SIG_DFL);
}

} // namespace

QCoro::Task<> terminationSignal()
{
    std::signal(SIGINT, noteSignal);
    std::signal(SIGTERM, noteSignal);
    // Polling keeps the handler async-signal-safe; a fifth of a second is quick enough to stop.
    while (!signalled)
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
}
