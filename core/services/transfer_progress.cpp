#include "services/transfer_progress.h"

namespace {
// A new speed sample at most this often; each counts for this share of the shown speed.
constexpr qint64 sampleMilliseconds = 500;
constexpr double sampleWeight = 0.4;
constexpr qint64 reportMilliseconds = 100;
} // namespace

bool TransferProgress::add(qint64 bytes)
{
    m_done += bytes;
    const qint64 now = m_clock.elapsed();
    if (now - m_sampledAt >= sampleMilliseconds) {
        const double sample = double(m_done - m_sampledDone) * 1000.0 / double(now - m_sampledAt);
        m_speed = m_speed == 0 ? sample : m_speed + sampleWeight * (sample - m_speed);
        m_sampledDone = m_done;
        m_sampledAt = now;
    }
    if (now - m_reportedAt < reportMilliseconds)
        return false;
    m_reportedAt = now;
    return true;
}
