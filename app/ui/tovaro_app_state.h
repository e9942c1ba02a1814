#pragma once

#include "detached_task.h"
#include "facilities/system_tray.h"
#include "services/nearby_transfer_service.h"
#include "ui/coalesced_call.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

class WindowManager;

// Shows the main window and brings it to the front: the tray's primary press, "Show Tovaro",
// and the end of start-up.
QCoro::Task<> showWindow(WindowManager &windows);

// The application root's live part: the tray icon and its menu, and what the window's close
// control does. It listens to the tray, the window and the service from initialise() on, and
// stops listening and disposes of the service when it is destroyed.
class TovaroAppState : public QObject
{
    Q_OBJECT

public:
    TovaroAppState(NearbyTransferService &service, SystemTray &tray, WindowManager &windows,
                   QObject *parent = nullptr);
    ~TovaroAppState() override;

    void initialise();

    // The five entries, the second one naming what it would do to discovery.
    QList<TrayMenuEntry> trayMenu(bool running);
    // What is going on, for the tray's tooltip: "Tovaro" when idle, else what is being sent
    // and received and how far, over the transfers whose total is known.
    static QString trayToolTip(const QList<TransferRecord> &activity);

private:
    QCoro::Task<> configureTray();
    // Hands the tray the menu for the service's state, unless the tray shows that one already.
    QCoro::Task<> refreshTrayMenu();
    // Hands the tray the tooltip for the service's transfers, unless it shows that one already.
    QCoro::Task<> refreshToolTip();
    void chooseMenuEntry(const TrayMenuEntry &entry);

    NearbyTransferService &m_service;
    SystemTray &m_tray;
    WindowManager &m_windows;
    bool m_initialised = false;
    // The menu handed to the tray last; empty before the first and after a failed one.
    std::optional<QList<TrayMenuEntry>> m_menu;
    // The tooltip handed to the tray last; empty before the first and after a failed one.
    std::optional<QString> m_toolTip;
    std::optional<NearbyTransferService::ListenerId> m_serviceListener;
    // The service announces every accepted beacon and progress every 100 ms; the menu and the
    // tooltip are looked at once per turn of the event loop, however many came in it.
    CoalescedCall m_refreshMenuLater{this, [this] {
                                         startDetached(refreshTrayMenu());
                                         startDetached(refreshToolTip());
                                     }};
};
