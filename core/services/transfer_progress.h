#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// Bytes moved by one transfer and a speed smoothed over the last seconds, so a display neither
// jumps with every piece nor lags far behind a change of pace.
class TransferProgress
{
public:
    TransferProgress() { m_clock.start(); }

    // Counts bytes more; true when a report of the progress is due (at most every 100 ms), so
    // a transfer says how far it is without a word for every piece.
    bool add(qint64 bytes);
    qint64 done() const { return m_done; }
    // Bytes a second; 0 until the first half second has passed.
    double bytesPerSecond() const { return m_speed; }

private:
    QElapsedTimer m_clock;
    qint64 m_done = 0;
    qint64 m_sampledDone = 0;
    qint64 m_sampledAt = 0;
    qint64 m_reportedAt = 0;
    double m_speed = 0;
};
