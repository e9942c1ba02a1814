import QtQuick
import QtQuick.Layouts
import Tovaro

// The device's status column of the wide layout.
Rectangle {
    id: panel

    required property HomeState home

    color: Theme.surfaceContainerLow

    Rectangle {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.outlineVariant
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 20

        Text {
            text: "Status"
            font.pixelSize: Theme.titleLarge
            font.weight: Font.ExtraBold
            color: Theme.onSurface
        }
        InfoRow {
            Layout.fillWidth: true
            iconName: "computer"
            label: "Device"
            value: panel.home.displayName
        }
        InfoRow {
            Layout.fillWidth: true
            objectName: "wifiRow"
            iconName: "wifi"
            label: "Wi-Fi"
            value: panel.home.running ? "Discoverable" : "Paused"
        }
        InfoRow {
            Layout.fillWidth: true
            iconName: "bluetooth"
            label: "Bluetooth"
            value: "Planned"
        }
        InfoRow {
            objectName: "receiverRow"
            Layout.fillWidth: true
            iconName: "dns"
            label: "Receiver"
            value: panel.home.transferPort !== 0 ? ":" + panel.home.transferPort : "Starting"
        }
        OutlinedButton {
            objectName: "openInboxButton"
            iconName: "folder_open"
            text: "Open Inbox"
            enabled: panel.home.inboxPath !== ""
            onClicked: panel.home.revealInbox()
        }
        Item {
            Layout.fillHeight: true
        }
        Text {
            objectName: "inboxPath"
            Layout.fillWidth: true
            text: panel.home.inboxPath
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: Theme.bodySmall
            color: Theme.onSurfaceVariant
        }
    }
}
