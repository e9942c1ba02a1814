#include "ui/tovaro_app_state.h"

#include "detached_task.h"
#include "facilities/window_manager.h"

#include <QPointer>

#include <algorithm>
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
    connect(&m_windows, &WindowManager::closeRequested, this,
            [this] { startDetached(m_windows.hide()); });
    startDetached(m_windows.setClosePrevention(true));
    startDetached(configureTray());
}

QCoro::Task<> TovaroAppState::configureTray()
{
    QPointer<TovaroAppState> self(this);
    co_await m_tray.setIcon(trayIcon);
    if (!self)
        co_return;
    co_await m_tray.setToolTip(QStringLiteral("Tovaro"));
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
    QList<TrayMenuEntry> menu = trayMenu(m_service.running());
    if (m_menu && sameMenu(*m_menu, menu))
        co_return;
    m_menu = menu;
    QPointer<TovaroAppState> self(this);
    try {
        co_await m_tray.setMenu(std::move(menu));
    } catch (...) {
        if (self)
            m_menu.reset();
        throw;
    }
}

void TovaroAppState::chooseMenuEntry(const TrayMenuEntry &entry)
{
    if (entry.action)
        entry.action();
}
