/*
 * Throttles lines per kind with one single-shot timer each. A write while that timer runs is only
 * counted, and the timeout writes the count and starts another interval.
 */
#include "http/rate_limited_log.h"

#include "log.h"

#include <QTimer>

RateLimitedLog::RateLimitedLog(std::chrono::milliseconds interval) : m_interval(interval) {}

void RateLimitedLog::write(const QString &kind, const QString &detail)
{
    auto [entry, added] = m_kinds.try_emplace(kind, Kind{nullptr});
    Kind &state = entry->second;
    if (added) {
        state.interval = new QTimer(this);
        state.interval->setSingleShot(true);
        connect(state.interval, &QTimer::timeout, this, [this, kind] { intervalEnded(kind); });
    }
    if (state.interval->isActive()) {
        ++state.heldBack;
        return;
    }
    Log::line(kind + QStringLiteral(": ") + detail);
    state.interval->start(m_interval);
}

void RateLimitedLog::intervalEnded(const QString &kind)
{
    Kind &state = m_kinds.at(kind);
    // With nothing held back, the timer stays stopped, so the next write logs at once. For
    // example, five writes within one 1000 ms interval give one line, then "4 more in the last 1
    // s".
    if (state.heldBack == 0)
        return;
    // The count takes this interval's line, so a steady flood still writes one line per interval.
    Log::line(QStringLiteral("%1: %2 more in the last %3 s")
                  .arg(kind)
                  .arg(state.heldBack)
                  .arg(double(m_interval.count()) / 1000.0));
    state.heldBack = 0;
    state.interval->start(m_interval);
}
