import QtQuick
import QtQuick.Templates as T
import Tovaro

// A Material 3 outlined button with a leading icon.
T.Button {
    id: control

    property string iconName
    readonly property color contentColor: enabled ? Theme.primary : Theme.alpha(Theme.onSurface, 0.38)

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
        color: Theme.alpha(Theme.primary, control.pressed ? 0.12 : (control.hovered ? 0.08 : 0))
        border.width: 1
        border.color: control.enabled ? Theme.outline : Theme.alpha(Theme.onSurface, 0.12)
    }
}
