#pragma once

#include "facilities/screen_information.h"

// Displays and a pointer position set by the test.
class FakeScreenInformation : public ScreenInformation
{
public:
    QCoro::Task<QList<DisplayInfo>> displays() override { co_return all; }
    QCoro::Task<DisplayInfo> primaryDisplay() override { co_return primary; }
    QCoro::Task<QPoint> cursorPosition() override { co_return cursor; }

    QList<DisplayInfo> all;
    DisplayInfo primary;
    QPoint cursor;
};
