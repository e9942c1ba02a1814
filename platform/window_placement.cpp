/*
 * Finds the display under a point and the top-left that centres a window in a work area.
 */
#include "window_placement.h"

namespace WindowPlacement {

DisplayInfo displayAt(const QList<DisplayInfo> &displays, const DisplayInfo &primary, QPoint point)
{
    for (const DisplayInfo &display : displays) {
        if (display.frame.contains(point))
            return display;
    }
    return primary;
}

QPoint centredIn(const QRect &workArea, QSize windowSize)
{
    // Work area at x 100, width 1920, window 800 wide: x = 100 + 1120 / 2 = 660.
    return {workArea.x() + (workArea.width() - windowSize.width()) / 2,
            workArea.y() + (workArea.height() - windowSize.height()) / 2};
}

} // namespace WindowPlacement
