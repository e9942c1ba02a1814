#pragma once

#include <QObject>

#include <functional>
#include <utility>

// Runs an action on a later turn of the event loop, once however often it was asked for
// before then: the service announces every accepted beacon, and what follows it should do its
// work once per turn, not once per announcement. Owned by the context object, so the action
// never runs after the owner is gone.
class CoalescedCall
{
public:
    CoalescedCall(QObject *context, std::function<void()> action)
        : m_context(context), m_action(std::move(action))
    {}

    void request()
    {
        if (std::exchange(m_requested, true))
            return;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                if (std::exchange(m_requested, false))
                    m_action();
            },
            Qt::QueuedConnection);
    }

    // Drops a request that has not run yet, for an owner that has just done the work itself.
    void cancel() { m_requested = false; }

private:
    QObject *m_context;
    std::function<void()> m_action;
    bool m_requested = false;
};
