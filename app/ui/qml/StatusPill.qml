import QtQuick
import Tovaro

// A small badge tinted with its colour.
Rectangle {
    id: pill

    property string iconName
    property string text
    property color tint

    implicitWidth: content.implicitWidth + 24
    implicitHeight: 32
    radius: height / 2
    color: Theme.alpha(tint, 0.10)
    border.width: 1
    border.color: Theme.alpha(tint, 0.22)

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        MaterialIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: pill.iconName
            size: 16
            color: pill.tint
        }
        Text {
            objectName: "pillText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 180)
            text: pill.text
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.bodyMedium
            font.bold: true
            color: pill.tint
        }
    }
}
