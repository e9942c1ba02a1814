import QtQuick
import Tovaro

// The device's status at the bottom of the narrow layout.
Rectangle {
    id: strip

    required property HomeState home

    implicitHeight: 56
    color: Theme.surfaceContainerLowest

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.outlineVariant
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        StatusPill {
            iconName: "computer"
            text: strip.home.displayName
            tint: Theme.accentBlue
        }
        StatusPill {
            objectName: "stripWifiPill"
            iconName: "wifi"
            text: strip.home.running ? "Discoverable" : "Paused"
            tint: Theme.statusGreen
        }
    }
}
