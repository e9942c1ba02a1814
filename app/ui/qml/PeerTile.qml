import QtQuick
import Tovaro

// One nearby peer; the whole tile selects it.
Rectangle {
    id: tile

    required property string peerId
    required property string name
    required property string platform
    required property string platformLabel
    property bool selected
    signal tapped

    readonly property string iconName: ({
            "macos": "desktop_mac",
            "windows": "laptop_windows",
            "android": "phone_android"
        })[platform] || "devices"
    readonly property color accent: platform === "macos" ? Theme.accentBlue : Theme.accentGreen

    width: 154
    height: 172
    radius: 16
    color: selected ? Theme.selectedFill : Theme.surfaceContainerLowest
    border.width: selected ? 2 : 1
    border.color: selected ? Theme.accentBlue : Theme.outlineVariant

    Column {
        anchors.centerIn: parent
        width: parent.width - 24
        spacing: 10

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 76
            height: 76
            radius: 38
            color: Theme.alpha(tile.accent, 0.12)
            border.width: 1
            border.color: Theme.alpha(tile.accent, 0.32)
            MaterialIcon {
                anchors.centerIn: parent
                name: tile.iconName
                size: 36
                color: tile.accent
            }
        }
        Text {
            objectName: "peerName"
            width: parent.width
            text: tile.name
            // The peer chose its name: markup in it is shown, never obeyed.
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.bodyMedium
            font.bold: true
            color: Theme.onSurface
        }
        Text {
            width: parent.width
            text: tile.platformLabel
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Theme.bodySmall
            color: Theme.onSurfaceVariant
        }
    }

    TapHandler {
        onTapped: tile.tapped()
    }
}
