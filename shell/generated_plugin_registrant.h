#pragma once

class FacilityRegistry;
class QQuickWindow;

// Registers the platform facilities for the main window, in the order the application relies
// on: drop target, file-open dialog, standard folders, screen information, system tray,
// window management.
void registerGeneratedPlugins(FacilityRegistry &registry, QQuickWindow &window);
