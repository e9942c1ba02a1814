#pragma once

#include "ui/home_state.h"

#include <QObject>

#include <memory>

class ArrivalNotices;
class NearbyTransferService;
class QQuickItem;
class QQuickView;
class SystemTray;
class TovaroAppState;
class WindowManager;

// The platform facilities the application root and its home screen use.
struct AppFacilities
{
    WindowManager *windows = nullptr; // required
    SystemTray *tray = nullptr;       // required
    HomeFacilities home;
};

// The application root: the home screen as the window's whole content, the window's look,
// the tray and close behaviour of TovaroAppState, and notices of files that arrive while the
// window is out of sight. It keeps the service for the life of the process; destroying the root
// (with its window) disposes of the service.
class TovaroApp : public QObject
{
    Q_OBJECT

public:
    // Puts the application into view, which becomes the root's parent, and initialises it.
    TovaroApp(NearbyTransferService &service, AppFacilities facilities, QQuickView &view);
    ~TovaroApp() override;

    NearbyTransferService &service() const { return m_service; }
    HomeState &homeState() const { return *m_homeState; }
    QQuickItem &homeItem() const { return *m_home; }

private:
    NearbyTransferService &m_service;
    std::unique_ptr<HomeState> m_homeState;
    std::unique_ptr<QQuickItem> m_home;
    std::unique_ptr<TovaroAppState> m_state;
    std::unique_ptr<ArrivalNotices> m_notices;
};
