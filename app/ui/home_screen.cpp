#include "ui/home_screen.h"

#include "ui/home_state.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <stdexcept>

QQuickItem *createTovaroHome(QQmlEngine &engine, HomeState &state)
{
    // The module's QML is compiled into this library under the standard resource prefix.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovaro/TovaroHome.qml")));
    // A component that did not load (a QML module missing on this system) must not be
    // created: Qt would crash instead of failing.
    if (component.status() != QQmlComponent::Ready)
        throw std::runtime_error("the home screen cannot be loaded: " +
                                 component.errorString().toStdString());
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("homeState"), QVariant::fromValue(&state)}});
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item == nullptr) {
        delete object;
        throw std::runtime_error("the home screen cannot be loaded: " +
                                 component.errorString().toStdString());
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}
