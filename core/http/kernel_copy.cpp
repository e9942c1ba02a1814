/*
 * Gathers the process-wide pieces of kernel copying: a switch read once, a running byte count fed
 * by countMoved, the errno values read as refusals, a one-time SIGPIPE setting and descriptor
 * closing.
 */
#include "http/kernel_copy.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

bool KernelCopy::enabled()
{
#ifdef Q_OS_LINUX
    // Computed at the first call only. An unset, empty or "0" variable enables kernel copying, and
    // any other value disables it.
    static const bool enabled = [] {
        const QByteArray forced = qgetenv("TOVARO_COPY_PATH");
        return forced.isEmpty() || forced == "0";
    }();
    return enabled;
#else
    return false;
#endif
}

namespace {
qint64 moved = 0;
}

qint64 KernelCopy::movedBytes()
{
    return moved;
}

void KernelCopy::countMoved(qint64 bytes)
{
    moved += bytes;
}

bool KernelCopy::isRefusal(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

void KernelCopy::ignoreBrokenPipe()
{
#ifdef Q_OS_UNIX
    static const bool ignored = [] {
        struct sigaction current
        {};
        // A handler the program installed itself is left alone.
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    Q_UNUSED(ignored);
#endif
}

void OwnedDescriptor::reset()
{
#ifdef Q_OS_UNIX
    // m_fd becomes -1 before the close, so a later reset or the destructor closes nothing.
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
#endif
}
