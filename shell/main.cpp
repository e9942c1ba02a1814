#include "app_entry.h"
#include "detached_task.h"
#include "facilities/facility_registry.h"
#include "facilities/window_manager.h"
#include "generated_plugin_registrant.h"
#include "log.h"
#include "single_instance.h"
#include "ui/tovaro_app_state.h"

#include <QApplication>
#include <QQuickView>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Log::useBarePattern();
    // Lets the desktop match the window to the installed launcher (org.tovaro.Tovaro.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tovaro.Tovaro"));
    // Hiding the window keeps the program running; only closing the last window ends it.
    QApplication::setQuitOnLastWindowClosed(true);

    // A second start for the same user brings the running program to the front instead.
    SingleInstance instance(SingleInstance::defaultFolder());
    if (instance.claim() == SingleInstance::Role::handedOver)
        return 0;

    // Declared in this order so that the window, and the application root inside it, go
    // before the facilities the root still talks to when it is torn down.
    FacilityRegistry facilities;
    QQuickView window;
    registerGeneratedPlugins(facilities, window);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&facilities] {
        if (auto *windows = facilities.get<WindowManager>())
            startDetached(showWindow(*windows));
    });
    startDetached(runAppOrExit(facilities, window));
    return QApplication::exec();
}
