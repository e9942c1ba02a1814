#include "qt_window_manager.h"

#include "window_placement.h"

#include <QCloseEvent>
#include <QGuiApplication>

#include <algorithm>
#include <stdexcept>

namespace {

// Whether a window other than except counts for the last-window rule: shown, top-level, and
// not a menu, tool tip or dialog belonging to another window.
bool anotherWindowShown(const QWindow *except)
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [except](const QWindow *window) {
        return window != except && window->isVisible() && window->transientParent() == nullptr &&
               window->type() != Qt::Popup && window->type() != Qt::ToolTip;
    });
}

} // namespace

QtWindowManager::QtWindowManager(QWindow *window, ScreenInformation *screens, QObject *parent)
    : WindowManager(parent), m_window(window), m_screens(screens)
{
    m_window->installEventFilter(this);
}

QtWindowManager::~QtWindowManager()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

QWindow &QtWindowManager::window()
{
    if (!m_window)
        throw std::runtime_error("the main window is gone");
    return *m_window;
}

QCoro::Task<> QtWindowManager::initialise()
{
    window();
    co_return;
}

QCoro::Task<> QtWindowManager::readyToShow(WindowOptions options, std::function<void()> completion)
{
    QWindow &target = window();
    target.create();
    // One state at a time, as a user would undo them.
    for (const Qt::WindowState state :
         {Qt::WindowFullScreen, Qt::WindowMaximized, Qt::WindowMinimized}) {
        if (target.windowStates() & state)
            target.setWindowStates(target.windowStates() & ~state);
    }
    target.resize(options.size);
    co_await centre();
    window().setMinimumSize(options.minimumSize);
    window().setTitle(options.title);
    if (completion)
        completion();
}

QCoro::Task<> QtWindowManager::centre()
{
    const QSize size = window().size();
    const QList<DisplayInfo> displays = co_await m_screens->displays();
    const DisplayInfo primary = co_await m_screens->primaryDisplay();
    const QPoint cursor = co_await m_screens->cursorPosition();
    const DisplayInfo display = WindowPlacement::displayAt(displays, primary, cursor);
    window().setPosition(WindowPlacement::centredIn(display.workArea, size));
}

QCoro::Task<> QtWindowManager::show()
{
    QWindow &target = window();
    if (target.windowStates() & Qt::WindowMinimized)
        target.setWindowStates(target.windowStates() & ~Qt::WindowMinimized);
    target.setVisible(true);
    target.requestActivate();
    co_return;
}

QCoro::Task<> QtWindowManager::focus()
{
    QWindow &target = window();
    target.raise();
    target.requestActivate();
    co_return;
}

QCoro::Task<> QtWindowManager::hide()
{
    window().hide();
    co_return;
}

QCoro::Task<> QtWindowManager::destroy()
{
    QWindow &target = window();
    m_destroying = true;
    const bool wasShown = target.isVisible();
    target.close();
    // Qt applies its last-window rule only when a shown window closes. A window the close
    // control has hidden is still the application's last one, so the rule is applied here.
    if (!wasShown && QGuiApplication::quitOnLastWindowClosed() && !anotherWindowShown(&target))
        QCoreApplication::quit();
    co_return;
}

QCoro::Task<> QtWindowManager::setClosePrevention(bool prevent)
{
    m_preventClose = prevent;
    co_return;
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close || !m_preventClose || m_destroying)
        return false;
    event->ignore();
    emit closeRequested();
    return true;
}
