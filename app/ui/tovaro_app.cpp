/*
 * Builds the application root inside a view after checking that both required facilities are
 * present. It sets the background, makes the home state over the service, and creates the home
 * item that fills the window. It then starts the tray and window behaviour and routes recorded
 * transfers and folder files to the arrival notices. The destructor frees these parts in a fixed
 * order.
 */
#include "ui/tovaro_app.h"

#include "ui/arrival_notices.h"
#include "ui/home_screen.h"
#include "ui/service_home_source.h"
#include "ui/tovaro_app_state.h"

#include <QProcess>
#include <QQuickItem>
#include <QQuickView>

#include <stdexcept>

namespace {

// Very light grey, seen only where the home screen does not paint.
const QColor windowBackground(0xF5, 0xF6, 0xF8);

// Keeps item the size of the window, as the window is resized.
void fillWindow(QQuickItem &item, QQuickWindow &window)
{
    item.setParentItem(window.contentItem());
    auto fit = [&item, &window] { item.setSize(window.size()); };
    fit();
    // The item as context ends both connections when the item goes; a separate signal for each
    // dimension is needed.
    QObject::connect(&window, &QWindow::widthChanged, &item, fit);
    QObject::connect(&window, &QWindow::heightChanged, &item, fit);
}

void startProgram(const QString &program, const QStringList &arguments)
{
    // A false return is turned into an exception, so a program that cannot start is not passed
    // over silently.
    if (!QProcess::startDetached(program, arguments))
        throw std::runtime_error("could not start " + program.toStdString());
}

} // namespace

TovaroApp::TovaroApp(NearbyTransferService &service, AppFacilities facilities, QQuickView &view)
    : QObject(&view), m_service(service)
{
    if (facilities.windows == nullptr || facilities.tray == nullptr)
        throw std::runtime_error("the application root needs the window and tray facilities");
    view.setColor(windowBackground);
    m_homeState =
        std::make_unique<HomeState>(std::make_shared<ServiceHomeSource>(service), facilities.home);
    // The item is built on the view's engine over m_homeState, so the state has to exist first.
    m_home.reset(createTovaroHome(*view.engine(), *m_homeState));
    fillWindow(*m_home, view);
    m_state = std::make_unique<TovaroAppState>(service, *facilities.tray, *facilities.windows);
    m_state->initialise();

    ArrivalNotices::Dependencies notices;
    // The view is this root's parent and the service outlives it, so both references stay valid
    // for as long as m_notices exists.
    notices.windowInFront = [&view] { return view.isVisible() && view.isActive(); };
    notices.inboxPath = [&service] { return service.inboxPath(); };
    notices.startDetached = startProgram;
    m_notices = std::make_unique<ArrivalNotices>(std::move(notices));
    connect(&service, &NearbyTransferService::transferRecorded, m_notices.get(),
            &ArrivalNotices::recordTransfer);
    connect(&service, &NearbyTransferService::folderFileRecorded, m_notices.get(),
            &ArrivalNotices::recordTransfer);
}

TovaroApp::~TovaroApp()
{
    // The state's teardown first, then the screen before the state it shows.
    m_notices.reset();
    // Destroying the state stops its listening and, once initialised, starts disposing of the
    // service.
    m_state.reset();
    m_home.reset();
    m_homeState.reset();
}
