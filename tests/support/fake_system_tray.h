#pragma once

#include "facilities/system_tray.h"

#include <QStringList>

#include <optional>

// Records every request in a log shared with other fakes ("tray.<request>", then
// "tray.<request> done") and keeps every menu it was given.
class FakeSystemTray : public SystemTray
{
    Q_OBJECT

public:
    explicit FakeSystemTray(QStringList *log = nullptr, QObject *parent = nullptr);

    QCoro::Task<> setIcon(TrayIcon icon) override;
    QCoro::Task<> setToolTip(QString toolTip) override;
    QCoro::Task<> setMenu(QList<TrayMenuEntry> entries) override;
    QCoro::Task<> popUpMenu() override;
    bool isAvailable() const override { return available; }

    // The labels of the menu set last; a separator shows as "-".
    QStringList labels() const;
    // Chooses the entry of the current menu with that label, as the user would.
    void choose(const QString &label);

    std::optional<TrayIcon> icon;
    QString toolTip;
    QStringList toolTips; // every one set, in order
    QList<QList<TrayMenuEntry>> menus;
    int popUps = 0;
    bool available = true; // whether the desktop shows a tray
    // When set, the next setIcon fails with this text.
    QString failSetIcon;

private:
    QCoro::Task<> answer(QString request);

    QStringList *m_log;
};
