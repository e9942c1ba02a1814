/*
 * Fakes the platform's window facility for tests by logging each request when asked, awaiting
 * laterTurn, then logging it done and recording its effect in the public state fields. Every
 * request except readyToShow goes through answer; readyToShow stores the options and runs its
 * completion between the wait and its done entry. A fake deleted during the wait makes the pending
 * request throw rather than write to freed state.
 */
#include "support/fake_window_manager.h"

#include "support/fake_answer.h"

#include <QPointer>

#include <stdexcept>

FakeWindowManager::FakeWindowManager(QStringList *log, QObject *parent)
    : WindowManager(parent), m_log(log)
{}

QCoro::Task<> FakeWindowManager::answer(QString request)
{
    if (m_log)
        m_log->append(QStringLiteral("window.") + request);
    // The QPointer is cleared if the fake is deleted while suspended, which is how the check after
    // the await notices it.
    QPointer<FakeWindowManager> self(this);
    co_await laterTurn();
    if (!self)
        throw std::runtime_error("the facility is gone");
    if (m_log)
        m_log->append(QStringLiteral("window.") + request + QStringLiteral(" done"));
}

QCoro::Task<> FakeWindowManager::initialise()
{
    co_await answer(QStringLiteral("initialise"));
    initialised = true;
}

QCoro::Task<> FakeWindowManager::readyToShow(WindowOptions requested,
                                             std::function<void()> completion)
{
    if (m_log)
        m_log->append(QStringLiteral("window.readyToShow"));
    QPointer<FakeWindowManager> self(this);
    co_await laterTurn();
    if (!self)
        throw std::runtime_error("the facility is gone");
    // The completion runs before the done entry, so anything it logs at once appears between
    // "window.readyToShow" and "window.readyToShow done".
    options = requested;
    if (completion)
        completion();
    if (m_log)
        m_log->append(QStringLiteral("window.readyToShow done"));
}

QCoro::Task<> FakeWindowManager::show()
{
    co_await answer(QStringLiteral("show"));
    visible = true;
}

QCoro::Task<> FakeWindowManager::focus()
{
    co_await answer(QStringLiteral("focus"));
    // Focus only takes on a visible window: focus before show leaves focused false.
    focused = visible;
}

QCoro::Task<> FakeWindowManager::hide()
{
    co_await answer(QStringLiteral("hide"));
    visible = false;
    focused = false;
}

QCoro::Task<> FakeWindowManager::destroy()
{
    co_await answer(QStringLiteral("destroy"));
    visible = false;
    destroyed = true;
}

QCoro::Task<> FakeWindowManager::setClosePrevention(bool prevent)
{
    co_await answer(QStringLiteral("setClosePrevention(%1)").arg(prevent ? "on" : "off"));
    closePrevention = prevent;
}

void FakeWindowManager::requestClose()
{
    // With prevention on, the window stays and closeRequested lets the app decide; otherwise it
    // closes at once, with no log entry and no wait.
    if (closePrevention) {
        emit closeRequested();
        return;
    }
    visible = false;
    destroyed = true;
}
