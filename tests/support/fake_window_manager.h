#pragma once

#include "facilities/window_manager.h"

#include <QStringList>

// Records every request in a log shared with other fakes: "window.<request>" when asked,
// "window.<request> done" when answered. Tracks the window's state as a platform would.
class FakeWindowManager : public WindowManager
{
    Q_OBJECT

public:
    explicit FakeWindowManager(QStringList *log = nullptr, QObject *parent = nullptr);

    QCoro::Task<> initialise() override;
    QCoro::Task<> readyToShow(WindowOptions options, std::function<void()> completion) override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;
    QCoro::Task<> hide() override;
    QCoro::Task<> destroy() override;
    QCoro::Task<> setClosePrevention(bool prevent) override;

    // The user's close control: reported while close prevention is on, else it closes.
    void requestClose();

    bool initialised = false;
    bool visible = false;
    bool focused = false;
    bool destroyed = false;
    bool closePrevention = false;
    std::optional<WindowOptions> options;

private:
    QCoro::Task<> answer(QString request);

    QStringList *m_log;
};
