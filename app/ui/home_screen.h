#pragma once

class HomeState;
class QQmlEngine;
class QQuickItem;

// Makes the home screen's item for a state that outlives it. The caller takes the item and
// puts it into the window. Throws when the screen's QML cannot be loaded.
QQuickItem *createTovaroHome(QQmlEngine &engine, HomeState &state);
