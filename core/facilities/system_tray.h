#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

struct TrayIcon
{
    // A path Qt can open (file or resource).
    QString imagePath;
    // Drawn in the tray's own colour from the image's alpha channel. Where trays show colour
    // icons (Linux panels), the facility shows the application's own icon instead.
    bool isTemplate = false;
    // Logical pixels.
    int size = 16;
};

struct TrayMenuEntry
{
    enum class Kind { normal, separator };

    Kind kind = Kind::normal;
    QString label;
    bool enabled = true;
    std::function<void()> action;
};

// The tray (menu-bar) icon with its menu. The facility keeps the current menu; each setMenu
// replaces all of it. Choosing an entry emits menuEntryChosen with that entry; the listener
// runs its action.
class SystemTray : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SystemTray() override = default;

    virtual QCoro::Task<> setIcon(TrayIcon icon) = 0;
    virtual QCoro::Task<> setToolTip(QString toolTip) = 0;
    virtual QCoro::Task<> setMenu(QList<TrayMenuEntry> entries) = 0;
    // At the icon, without bringing the application to the front.
    virtual QCoro::Task<> popUpMenu() = 0;
    // Whether the desktop shows tray icons at all, asked each time: a tray may appear or go
    // away while the program runs (a panel restarted, an extension turned on).
    virtual bool isAvailable() const { return true; }

signals:
    void primaryPressed();
    void primaryReleased();
    void secondaryPressed();
    void secondaryReleased();
    void menuEntryChosen(const TrayMenuEntry &entry);
};
