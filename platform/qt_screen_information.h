#pragma once

#include "facilities/screen_information.h"

// The displays as Qt sees them; the work area is QScreen's available geometry.
class QtScreenInformation : public ScreenInformation
{
public:
    QCoro::Task<QList<DisplayInfo>> displays() override;
    QCoro::Task<DisplayInfo> primaryDisplay() override;
    QCoro::Task<QPoint> cursorPosition() override;
};
