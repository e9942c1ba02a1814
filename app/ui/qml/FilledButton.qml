import QtQuick
import QtQuick.Templates as T
import Tovaro

// A Material 3 filled button with a leading icon.
T.Button {
    id: control

    property string iconName
    readonly property color contentColor: enabled ? Theme.onPrimary : Theme.alpha(Theme.onSurface, 0.38)

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 40
    leftPadding: 16
    rightPadding: 24

    contentItem: ButtonLabel {
        iconName: control.iconName
        text: control.text
        color: control.contentColor
    }

    background: Rectangle {
        radius: height / 2
        color: control.enabled ? Theme.primary : Theme.alpha(Theme.onSurface, 0.12)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.onPrimary
            opacity: control.pressed ? 0.12 : (control.hovered ? 0.08 : 0)
        }
    }
}
