import QtQuick
import Tovaro

// What the peer area shows while no peer is known.
Column {
    spacing: 10

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 88
        height: 88
        radius: 24
        color: Theme.selectedFill
        border.width: 1
        border.color: Theme.alpha(Theme.accentBlue, 0.22)
        MaterialIcon {
            anchors.centerIn: parent
            name: "radar"
            size: 48
            color: Theme.accentBlue
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Scanning nearby"
        font.pixelSize: Theme.titleMedium
        font.bold: true
        color: Theme.onSurface
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Wi-Fi discovery is active"
        font.pixelSize: Theme.bodyMedium
        color: Theme.onSurfaceVariant
    }
}
