#include "ui/tovaro_app_state.h"

#include "detached_task.h"
#include "facilities/window_manager.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Drawn by the tray in its own colour from the alpha channel, at the menu bar's icon size.
const TrayIcon trayIcon{QStringLiteral(":/tovaro/assets/app_icon_16.png"), true, 18};

// Whether two menus look the same. Actions are left out: the same label always does the same.
bool sameMenu(const QList<TrayMenuEntry> &a, const QList<TrayMenuEntry> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TrayMenuEntry &x, const TrayMenuEntry &y) {
                          return x.kind == y.kind && x.label == y.label && x.enabled == y.enabled;
                      });
}

// Hands value to the tray through set unless last, what it was handed before, looks the same.
// A failed hand-over forgets last, so the next refresh tries again.
template<typename T, typename Same, typename Set>
QCoro::Task<> handOver(QPointer<QObject> owner, std::optional<T> &last, T value, Same same, Set set)
{
    if (last && same(*last, value))
        co_return;
    last = value;
    try {
        co_await set(std::move(value));
    } catch (...) {
        if (owner)
            last.reset();
        throw;
    }
}

QString fileCount(int files)
{
    return files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(files);
}

} // namespace

QCoro::Task<> showWindow(WindowManager &windows)
{
    co_await windows.show();
    co_await windows.focus();
}

TovaroAppState::TovaroAppState(NearbyTransferService &service, SystemTray &tray,
                               WindowManager &windows, QObject *parent)
    : QObject(parent), m_service(service), m_tray(tray), m_windows(windows)
{}

TovaroAppState::~TovaroAppState()
{
    disconnect(&m_tray, nullptr, this, nullptr);
    disconnect(&m_windows, nullptr, this, nullptr);
    if (m_serviceListener)
        m_service.removeListener(*m_serviceListener);
    if (m_initialised)
        startDetached(m_service.disposeService());
}

void TovaroAppState::initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;
    connect(&m_tray, &SystemTray::primaryPressed, this,
            [this] { startDetached(showWindow(m_windows)); });
    connect(&m_tray, &SystemTray::secondaryPressed, this,
            [this] { startDetached(m_tray.popUpMenu()); });
    connect(&m_tray, &SystemTray::menuEntryChosen, this, &TovaroAppState::chooseMenuEntry);
    // Closing only hides the window while a tray can bring it back; on a desktop without one
    // a hidden window could never be shown again, nor the program quit, so closing ends it.
    connect(&m_windows, &WindowManager::closeRequested, this, [this] {
        if (m_tray.isAvailable())
            startDetached(m_windows.hide());
        else
            startDetached(m_windows.destroy());
    });
    startDetached(m_windows.setClosePrevention(true));
    startDetached(configureTray());
}

QCoro::Task<> TovaroAppState::configureTray()
{
    QPointer<TovaroAppState> self(this);
    co_await m_tray.setIcon(trayIcon);
    if (!self)
        co_return;
    co_await refreshToolTip();
    if (!self)
        co_return;
    co_await refreshTrayMenu();
    if (!self)
        co_return;
    m_serviceListener = m_service.addListener([this] { m_refreshMenuLater.request(); });
    // The service may have changed while the first menu was on its way.
    m_refreshMenuLater.request();
}

QList<TrayMenuEntry> TovaroAppState::trayMenu(bool running)
{
    // The actions reach only objects that live as long as the process: the facilities and
    // the service.
    WindowManager *windows = &m_windows;
    NearbyTransferService *service = &m_service;
    using Kind = TrayMenuEntry::Kind;
    return {
        {Kind::normal, QStringLiteral("Show Tovaro"), true,
         [windows] { startDetached(showWindow(*windows)); }},
        {Kind::normal,
         running ? QStringLiteral("Pause Discovery") : QStringLiteral("Resume Discovery"), true,
         [service] { startDetached(service->toggle()); }},
        {Kind::normal, QStringLiteral("Open Inbox"), true,
         [service] { startDetached(service->revealInbox()); }},
        {Kind::separator, {}, false, {}},
        {Kind::normal, QStringLiteral("Quit"), true,
         [windows] { startDetached(windows->destroy()); }},
    };
}

QCoro::Task<> TovaroAppState::refreshTrayMenu()
{
    return handOver(this, m_menu, trayMenu(m_service.running()), sameMenu,
                    [this](QList<TrayMenuEntry> menu) { return m_tray.setMenu(std::move(menu)); });
}

QString TovaroAppState::trayToolTip(const QList<TransferRecord> &activity)
{
    int sending = 0;
    int receiving = 0;
    qint64 done = 0;
    qint64 total = 0;
    for (const TransferRecord &record : activity) {
        if (!record.isActive())
            continue;
        // A folder going out still has all its files not yet done to send; one coming in has
        // the one file under way (the receiver does not know how many follow).
        const bool outgoing = record.status() == TransferStatus::sending;
        const int files =
            outgoing && record.isFolder()
                ? std::max(1, *record.fileCount() - record.filesSent() - record.filesFailed())
                : 1;
        (outgoing ? sending : receiving) += files;
        if (record.bytes()) {
            total += *record.bytes();
            done += std::min(record.transferred(), *record.bytes());
        }
    }
    if (sending == 0 && receiving == 0)
        return QStringLiteral("Tovaro");
    QStringList parts;
    if (sending > 0)
        parts.append(QStringLiteral("sending ") + fileCount(sending));
    if (receiving > 0)
        parts.append(QStringLiteral("receiving ") + fileCount(receiving));
    // Rounded down: 100% only once everything is there.
    if (total > 0)
        parts.append(QStringLiteral("%1%").arg(done * 100 / total));
    return QStringLiteral("Tovaro: ") + parts.join(QStringLiteral(", "));
}

QCoro::Task<> TovaroAppState::refreshToolTip()
{
    return handOver(this, m_toolTip, trayToolTip(m_service.activity()), std::equal_to<>(),
                    [this](QString toolTip) { return m_tray.setToolTip(std::move(toolTip)); });
}

void TovaroAppState::chooseMenuEntry(const TrayMenuEntry &entry)
{
    if (entry.action)
        entry.action();
}
