#pragma once

#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QRect>

// One display in the global desktop coordinates, in logical pixels.
struct Display
{
    QRect frame;
    // The part of the frame not taken by system bars (panels, docks, menu bars).
    QRect workArea;

    bool operator==(const Display &other) const = default;
};

class ScreenInformation
{
public:
    virtual ~ScreenInformation() = default;
    virtual QCoro::Task<QList<Display>> displays() = 0;
    virtual QCoro::Task<Display> primaryDisplay() = 0;
    virtual QCoro::Task<QPoint> cursorPosition() = 0;
};
