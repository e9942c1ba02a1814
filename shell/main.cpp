#include "app_entry.h"
#include "detached_task.h"
#include "facilities/facility_registry.h"
#include "generated_plugin_registrant.h"
#include "log.h"

#include <QApplication>
#include <QQuickView>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Log::useBarePattern();
    // Hiding the window keeps the program running; only closing the last window ends it.
    QApplication::setQuitOnLastWindowClosed(true);

    // Declared in this order so that the window, and the application root inside it, go
    // before the facilities the root still talks to when it is torn down.
    FacilityRegistry facilities;
    QQuickView window;
    registerGeneratedPlugins(facilities, window);
    startDetached(runAppOrExit(facilities, window));
    return QApplication::exec();
}
