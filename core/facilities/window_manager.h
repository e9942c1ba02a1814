#pragma once

#include <QCoroTask>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

struct WindowOptions
{
    QSize size;
    QSize minimumSize;
    QString title;
};

// The main window, which the shell creates and owns and the application changes only
// through this facility.
class WindowManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~WindowManager() override = default;

    // Completes before any other request may be made.
    virtual QCoro::Task<> initialise() = 0;
    // Brings the window to a normal state (not full screen, maximised or minimised), applies
    // the options, centres it on the display under the mouse pointer (else the primary one),
    // then calls completion once. Completes after completion has returned.
    virtual QCoro::Task<> readyToShow(WindowOptions options, std::function<void()> completion) = 0;
    // Restores a minimised window, makes it visible and the application active.
    virtual QCoro::Task<> show() = 0;
    // Brings the window to the front with keyboard focus.
    virtual QCoro::Task<> focus() = 0;
    // Takes the window off the screen without closing it.
    virtual QCoro::Task<> hide() = 0;
    // Closes the window for good, whatever close prevention says.
    virtual QCoro::Task<> destroy() = 0;
    // While on, a user's request to close the window emits closeRequested instead.
    virtual QCoro::Task<> setClosePrevention(bool prevent) = 0;

signals:
    void closeRequested();
};
