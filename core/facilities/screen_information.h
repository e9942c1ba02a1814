#pragma once

#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QRect>

// One display in the global desktop coordinates, in logical pixels.
struct DisplayInfo
{
    QRect frame;
    // The part of the frame not taken by system bars (panels, docks, menu bars).
    QRect workArea;

    bool operator==(const DisplayInfo &other) const = default;
};

class ScreenInformation
{
public:
    virtual ~ScreenInformation() = default;
    virtual QCoro::Task<QList<DisplayInfo>> displays() = 0;
    virtual QCoro::Task<DisplayInfo> primaryDisplay() = 0;
    virtual QCoro::Task<QPoint> cursorPosition() = 0;
};
