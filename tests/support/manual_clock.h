#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>

// A clock that only moves when a test moves it, so expiry is tested without sleeping.
class ManualClock
{
public:
    QDateTime now() const { return m_now; }
    void advance(std::chrono::milliseconds step) { m_now = m_now.addMSecs(step.count()); }
    // For ServiceDependencies::now; the clock must outlive what it is given to.
    std::function<QDateTime()> function() const
    {
        return [this] { return m_now; };
    }

private:
    QDateTime m_now = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
};
