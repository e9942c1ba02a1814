import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tovaro

// A Material 3 standard icon button with a tooltip.
T.Button {
    id: control

    property string iconName
    property string toolTip

    implicitWidth: 40
    implicitHeight: 40

    ToolTip.text: toolTip
    ToolTip.visible: hovered && toolTip !== ""
    ToolTip.delay: 500

    contentItem: MaterialIcon {
        name: control.iconName
        color: Theme.onSurfaceVariant
    }

    background: Rectangle {
        radius: height / 2
        color: Theme.onSurfaceVariant
        opacity: control.pressed ? 0.12 : (control.hovered ? 0.08 : 0)
    }
}
