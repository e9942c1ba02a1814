#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

// Lowers this process's limit of open file descriptors while it exists, to what a desktop
// session has (often 1024, on some systems 256), so running out of them can be tried here.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_NOFILE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = limit;
        m_lowered = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit()
    {
        if (m_lowered)
            setrlimit(RLIMIT_NOFILE, &m_previous);
    }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

    bool lowered() const { return m_lowered; }

private:
    rlimit m_previous{};
    bool m_lowered = false;
};

// One descriptor held back while the process's others run out, then given back, so the one
// opened next is the very last there is, whoever opens it.
class SpareDescriptor
{
public:
    SpareDescriptor() : m_fd(::open("/dev/null", O_RDONLY)) {}
    ~SpareDescriptor() { release(); }
    SpareDescriptor(const SpareDescriptor &) = delete;
    SpareDescriptor &operator=(const SpareDescriptor &) = delete;

    bool held() const { return m_fd >= 0; }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Takes every descriptor the process may still open, for as long as it exists.
class DescriptorHog
{
public:
    DescriptorHog()
    {
        for (int fd; m_held.size() < 100'000 && (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
            m_held.push_back(fd);
    }
    ~DescriptorHog()
    {
        for (const int fd : m_held)
            ::close(fd);
    }
    DescriptorHog(const DescriptorHog &) = delete;
    DescriptorHog &operator=(const DescriptorHog &) = delete;

private:
    std::vector<int> m_held;
};
