/*
 * Brings the application up from a registry of facilities. It sets the toolkit's names and locale
 * and initialises the window manager, then creates the transfer service as a child of the
 * application object and starts it as a detached task. It waits for the window to be ready, then
 * builds the application root on the view. Each facility the code cannot do without is fetched
 * through required, which throws when it is absent; runAppOrExit turns any such exception into a
 * message on standard error and exit status 1.
 */
#include "app_entry.h"

#include "detached_task.h"
#include "facilities/drop_target.h"
#include "facilities/facility_registry.h"
#include "facilities/file_open_dialog.h"
#include "facilities/security_scoped_access.h"
#include "facilities/standard_folders.h"
#include "facilities/system_tray.h"
#include "facilities/window_manager.h"
#include "services/nearby_transfer_service.h"
#include "ui/tovaro_app.h"
#include "ui/tovaro_app_state.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickView>

#include <cstdio>
#include <stdexcept>
#include <typeinfo>

namespace {

const WindowOptions windowOptions{QSize(1040, 680), QSize(820, 560), QStringLiteral("Tovaro")};

// Looks up a facility the application cannot run without. A missing one throws runtime_error
// naming the type as typeid reports it, which runAppOrExit then prints.
template<class Facility> Facility &required(const FacilityRegistry &facilities)
{
    auto *facility = facilities.get<Facility>();
    if (facility == nullptr)
        throw std::runtime_error(std::string("no facility registered for ") +
                                 typeid(Facility).name());
    return *facility;
}

void initialiseToolkit()
{
    // The application name also names the support folder the service keeps its identity in.
    QCoreApplication::setApplicationName(QStringLiteral("Tovaro"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tovaro"));
    // Fixes the default locale to US English whatever the system setting is, so formatting through
    // the default QLocale is the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace

QCoro::Task<> runApp(FacilityRegistry &facilities, QQuickView &view)
{
    initialiseToolkit();
    WindowManager &windows = required<WindowManager>(facilities);
    co_await windows.initialise();

    // The service lives as long as the process: nothing that runs on the event loop may
    // outlive it, including the disposal the root starts when it goes.
    auto *service = new NearbyTransferService(
        ServiceDependencies{&required<StandardFolders>(facilities), {}, {}},
        QCoreApplication::instance());
    startDetached(service->start());

    // The callback only launches the showing as a detached task, so the root below is built as
    // soon as readyToShow completes, not after the window appears.
    co_await windows.readyToShow(windowOptions, [&windows] { startDetached(showWindow(windows)); });

    // DropTarget is fetched without required, so its pointer may be null and the application still
    // starts without it.
    new TovaroApp(*service,
                  AppFacilities{&windows, &required<SystemTray>(facilities),
                                HomeFacilities{facilities.get<DropTarget>(),
                                               &required<SecurityScopedAccess>(facilities),
                                               &required<FileOpenDialog>(facilities)}},
                  view);
}

QCoro::Task<> runAppOrExit(FacilityRegistry &facilities, QQuickView &view)
{
    try {
        co_await runApp(facilities, view);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Tovaro: could not start: %s\n", error.what());
        // Asks the event loop to end with status 1; the coroutine itself completes normally, so
        // nothing else needs to catch.
        QCoreApplication::exit(1);
    }
}
