#pragma once

#include "facilities/screen_information.h"

#include <QPoint>
#include <QSize>

namespace WindowPlacement {
// The display whose frame holds point, else primary.
DisplayInfo displayAt(const QList<DisplayInfo> &displays, const DisplayInfo &primary, QPoint point);
// On each axis: the work area's start plus half of what the window leaves free of it.
QPoint centredIn(const QRect &workArea, QSize windowSize);
} // namespace WindowPlacement
