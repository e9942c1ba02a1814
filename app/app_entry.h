#pragma once

#include <QCoroTask>

class FacilityRegistry;
class QQuickView;

// The application's entry, run once the shell has made the main window and registered every
// facility: brings up the one service and the window, and puts the application into view.
// Completes when the application root is in place; the service's start and the window's
// showing go on after it.
QCoro::Task<> runApp(FacilityRegistry &facilities, QQuickView &view);

// runApp for a program's main: when the application cannot be brought up (a facility missing,
// a view that does not load), says why on standard error and ends the event loop with status
// 1, so no process lingers without a window.
QCoro::Task<> runAppOrExit(FacilityRegistry &facilities, QQuickView &view);
