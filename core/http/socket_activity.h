#pragma once

// Internal to http/: lets one coroutine at a time wait until its socket has news (its
// connection, data to read, written bytes, its end, an error) or until woken by hand. Only
// one coroutine may wait at a time: that is asserted.

#include <QAbstractSocket>
#include <QObject>

#include <coroutine>
#include <utility>

class SocketActivity : public QObject
{
public:
    explicit SocketActivity(QAbstractSocket *socket)
    {
        connect(socket, &QAbstractSocket::connected, this, &SocketActivity::wake);
        connect(socket, &QAbstractSocket::readyRead, this, &SocketActivity::wake);
        connect(socket, &QAbstractSocket::bytesWritten, this, &SocketActivity::wake);
        connect(socket, &QAbstractSocket::disconnected, this, &SocketActivity::wake);
        connect(socket, &QAbstractSocket::errorOccurred, this, &SocketActivity::wake);
    }

    // Resumes the waiting coroutine, if there is one, from the event loop: never inside the
    // socket's own signal, since the coroutine may end by destroying that very socket.
    void wake()
    {
        if (!m_waiter || m_posted)
            return;
        m_posted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_posted = false;
                if (auto waiter = std::exchange(m_waiter, nullptr))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }

    struct Awaiter
    {
        SocketActivity *activity;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept
        {
            // One wake resumes one coroutine: a second waiter would hang for ever, silently.
            // Checked in every build, since only a running program shows it.
            if (activity->m_waiter)
                qFatal("SocketActivity: a second coroutine waits on one socket");
            activity->m_waiter = waiter;
        }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    std::coroutine_handle<> m_waiter;
    bool m_posted = false;
};
