/*
 * Answers each screen question straight from Qt, as an already finished task.
 */
#include "qt_screen_information.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace {

DisplayInfo describe(const QScreen *screen)
{
    // A null screen, which primaryScreen can return when no screen exists, gives a default
    // DisplayInfo.
    if (screen == nullptr)
        return {};
    return {screen->geometry(), screen->availableGeometry()};
}

} // namespace

QCoro::Task<QList<DisplayInfo>> QtScreenInformation::displays()
{
    QList<DisplayInfo> result;
    for (const QScreen *screen : QGuiApplication::screens())
        result.append(describe(screen));
    co_return result;
}

QCoro::Task<DisplayInfo> QtScreenInformation::primaryDisplay()
{
    co_return describe(QGuiApplication::primaryScreen());
}

QCoro::Task<QPoint> QtScreenInformation::cursorPosition()
{
    co_return QCursor::pos();
}
