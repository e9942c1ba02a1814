#pragma once

#include "fake_home_source.h"
#include "ui/home_state.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

// The home screen loaded from its QML into an offscreen window, showing a fake service.
// Flows are not wired: views only.
class HomeScreenFixture
{
public:
    explicit HomeScreenFixture(QSize size = {1040, 680});
    ~HomeScreenFixture();

    void resize(QSize size);
    // The first item below the screen with this object name, or nullptr.
    QQuickItem *find(const QString &objectName) const;
    QList<QQuickItem *> findAll(const QString &objectName) const;
    // The delegate item of row index of the Repeater with this object name.
    QQuickItem *repeated(const QString &repeaterName, int index) const;
    // A left click at the item's centre, as the user makes it.
    void click(QQuickItem *item);
    QImage grab();

    std::shared_ptr<FakeHomeSource> source = std::make_shared<FakeHomeSource>();
    HomeState state{source, {}};

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_screen;
};
