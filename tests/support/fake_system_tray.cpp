/*
 * Each tray call logs a request, waits a turn of the event loop and logs its completion; most
 * apply their effect only after that wait, setMenu before it, and labels() and choose() read the
 * last menu set.
 */
#include "support/fake_system_tray.h"

#include "support/fake_answer.h"

#include <QPointer>

#include <stdexcept>

FakeSystemTray::FakeSystemTray(QStringList *log, QObject *parent) : SystemTray(parent), m_log(log)
{}

QCoro::Task<> FakeSystemTray::answer(QString request)
{
    if (m_log)
        m_log->append(QStringLiteral("tray.") + request);
    // The guard notices the tray being deleted during the wait, and the call then throws instead
    // of touching a deleted object.
    QPointer<FakeSystemTray> self(this);
    co_await laterTurn();
    if (!self)
        throw std::runtime_error("the facility is gone");
    if (m_log)
        m_log->append(QStringLiteral("tray.") + request + QStringLiteral(" done"));
}

QCoro::Task<> FakeSystemTray::setIcon(TrayIcon requested)
{
    co_await answer(QStringLiteral("setIcon"));
    // failSetIcon is cleared as it throws, so only the next setIcon fails and the icon stays
    // unchanged.
    if (!failSetIcon.isEmpty())
        throw std::runtime_error(std::exchange(failSetIcon, {}).toStdString());
    icon = requested;
}

QCoro::Task<> FakeSystemTray::setToolTip(QString requested)
{
    co_await answer(QStringLiteral("setToolTip"));
    toolTip = requested;
    toolTips.append(requested);
}

QCoro::Task<> FakeSystemTray::setMenu(QList<TrayMenuEntry> entries)
{
    // Taken when asked: menus reach the platform in the order they were made.
    menus.append(std::move(entries));
    co_await answer(QStringLiteral("setMenu"));
}

QCoro::Task<> FakeSystemTray::popUpMenu()
{
    co_await answer(QStringLiteral("popUpMenu"));
    ++popUps;
}

QStringList FakeSystemTray::labels() const
{
    QStringList result;
    if (menus.isEmpty())
        return result;
    for (const TrayMenuEntry &entry : menus.last())
        result.append(entry.kind == TrayMenuEntry::Kind::separator ? QStringLiteral("-")
                                                                   : entry.label);
    return result;
}

void FakeSystemTray::choose(const QString &label)
{
    if (menus.isEmpty())
        return;
    for (const TrayMenuEntry &entry : menus.last()) {
        // Only the first normal entry with that label is emitted; other kinds never are, and an
        // unmatched label does nothing.
        if (entry.kind == TrayMenuEntry::Kind::normal && entry.label == label) {
            emit menuEntryChosen(TrayMenuEntry(entry));
            return;
        }
    }
}
