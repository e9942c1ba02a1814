import QtQuick
import Tovaro

// A Material 3 button's content: an 18-pixel leading icon and the label.
Row {
    property string iconName
    property string text
    property color color

    spacing: 8

    MaterialIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: parent.iconName
        size: 18
        color: parent.color
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: parent.text
        font.pixelSize: Theme.labelLarge
        font.weight: Font.Medium
        color: parent.color
    }
}
