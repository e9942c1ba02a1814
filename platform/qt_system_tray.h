#pragma once

#include "facilities/system_tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

class QAction;

// QSystemTrayIcon with a QMenu set as its context menu, which the facility also pops up on
// request where the tray has not opened it already. Qt reports presses only, not releases, so
// the release signals are never emitted here.
class QtSystemTray : public SystemTray
{
    Q_OBJECT

public:
    explicit QtSystemTray(QObject *parent = nullptr);
    ~QtSystemTray() override;

    QCoro::Task<> setIcon(TrayIcon icon) override;
    QCoro::Task<> setToolTip(QString toolTip) override;
    QCoro::Task<> setMenu(QList<TrayMenuEntry> entries) override;
    QCoro::Task<> popUpMenu() override;
    bool isAvailable() const override;

    // For tests and diagnostics: what the platform tray is showing.
    QSystemTrayIcon &trayIcon() { return m_trayIcon; }
    QMenu &menu() { return *m_menu; }

private:
    void rebuildMenu();
    void chooseEntry(qsizetype index);

    QSystemTrayIcon m_trayIcon;
    std::unique_ptr<QMenu> m_menu;
    QList<TrayMenuEntry> m_entries;
};
