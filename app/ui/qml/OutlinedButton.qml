import QtQuick
import QtQuick.Templates as T
import Tovaro

// A Material 3 outlined button with a leading icon.
T.Button {
    id: control

    property string iconName
    readonly property color contentColor: enabled ? Theme.primary : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.38)

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 40
    leftPadding: 16
    rightPadding: 24

    contentItem: Row {
        spacing: 8
        MaterialIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.iconName
            size: 18
            color: control.contentColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font.pixelSize: Theme.labelLarge
            font.weight: Font.Medium
            color: control.contentColor
        }
    }

    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, control.pressed ? 0.12 : (control.hovered ? 0.08 : 0))
        border.width: 1
        border.color: control.enabled ? Theme.outline : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12)
    }
}
