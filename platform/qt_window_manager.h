#pragma once

#include "facilities/window_manager.h"

#include <QPointer>
#include <QWindow>

class ScreenInformation;

// The main window, which the shell owns. Close prevention works by refusing the close event
// and reporting it; destroy() closes past it.
class QtWindowManager : public WindowManager
{
    Q_OBJECT

public:
    QtWindowManager(QWindow *window, ScreenInformation *screens, QObject *parent = nullptr);
    ~QtWindowManager() override;

    QCoro::Task<> initialise() override;
    QCoro::Task<> readyToShow(WindowOptions options, std::function<void()> completion) override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;
    QCoro::Task<> hide() override;
    QCoro::Task<> destroy() override;
    QCoro::Task<> setClosePrevention(bool prevent) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWindow &window();
    QCoro::Task<> centre();

    QPointer<QWindow> m_window;
    ScreenInformation *m_screens;
    bool m_preventClose = false;
    bool m_destroying = false;
};
