#pragma once

// Internal to http/: moving a body between a file and a socket inside the kernel (sendfile and
// splice on Linux), without passing it through our memory and Qt's socket buffers. Where the
// system has no such calls, or TOVARO_COPY_PATH is set (to anything but 0), bodies take the
// copy path through Qt's buffers.

#include <QtGlobal>

#include <utility>

namespace KernelCopy {

// Read once, at the first call.
bool enabled();

// Body bytes this process has moved inside the kernel, either way. For tests and benchmarks.
qint64 movedBytes();
void countMoved(qint64 bytes);

// Whether a call refused with this errno refuses the pair of descriptors as such (a file
// system or socket without the call), so the copy path can take over where it stopped.
bool isRefusal(int error);

// Sending with sendfile raises SIGPIPE when the peer is gone (there is no MSG_NOSIGNAL for
// it); from the first call on the process ignores the signal, and sees EPIPE instead.
void ignoreBrokenPipe();

} // namespace KernelCopy

// A descriptor of our own, closed with its owner.
class OwnedDescriptor
{
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int fd) : m_fd(fd) {}
    OwnedDescriptor(OwnedDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    OwnedDescriptor &operator=(OwnedDescriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~OwnedDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    void reset();

private:
    int m_fd = -1;
};
