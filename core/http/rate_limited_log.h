#pragma once

// Internal to http/: log lines about what peers do to the server. A peer can make such events
// as fast as it can open connections, so each kind writes at most one line per interval;
// the events held back are counted in one line at the end of the interval.

#include <QObject>
#include <QString>

#include <chrono>
#include <map>

class QTimer;

class RateLimitedLog : public QObject
{
public:
    explicit RateLimitedLog(std::chrono::milliseconds interval);

    void setInterval(std::chrono::milliseconds interval) { m_interval = interval; }
    // Writes "kind: detail" unless a line of this kind was written less than an interval ago.
    void write(const QString &kind, const QString &detail);

private:
    struct Kind
    {
        QTimer *interval;
        int heldBack = 0;
    };
    void intervalEnded(const QString &kind);

    std::chrono::milliseconds m_interval;
    std::map<QString, Kind> m_kinds;
};
