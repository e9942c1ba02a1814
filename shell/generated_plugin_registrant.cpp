/*
 * Builds each platform facility and hands it to the registry, giving the ones that need them the
 * main window or another facility.
 */
#include "generated_plugin_registrant.h"

#include "facilities/facility_registry.h"
#include "platform_security_scoped_access.h"
#include "qt_drop_target.h"
#include "qt_file_open_dialog.h"
#include "qt_screen_information.h"
#include "facilities/system_standard_folders.h"
#include "qt_system_tray.h"
#include "qt_window_manager.h"

#include <QQuickWindow>

void registerGeneratedPlugins(FacilityRegistry &registry, QQuickWindow &window)
{
    // The drop target and the file dialog are given the main window's address.
    registry.add<DropTarget>(FacilityNames::dropTarget, std::make_unique<QtDropTarget>(&window));
    registry.add<SecurityScopedAccess>(FacilityNames::dropTarget,
                                       std::make_unique<PlatformSecurityScopedAccess>());
    registry.add<FileOpenDialog>(FacilityNames::fileOpenDialog,
                                 std::make_unique<QtFileOpenDialog>(&window));
    registry.add<StandardFolders>(FacilityNames::standardFolders,
                                  std::make_unique<SystemStandardFolders>());
    // The raw pointer is taken before the unique_ptr moves into the registry, so the window
    // manager can query screens without owning them.
    auto screens = std::make_unique<QtScreenInformation>();
    ScreenInformation *screenInformation = screens.get();
    registry.add<ScreenInformation>(FacilityNames::screenInformation, std::move(screens));
    registry.add<SystemTray>(FacilityNames::systemTray, std::make_unique<QtSystemTray>());
    // Registered after screen information, whose object it uses to centre the window.
    registry.add<WindowManager>(FacilityNames::windowManagement,
                                std::make_unique<QtWindowManager>(&window, screenInformation));
}
