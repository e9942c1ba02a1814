import QtQuick
import QtQuick.Layouts
import Tovaro

// One transfer: direction, file name and state.
Item {
    id: row

    required property string fileName
    required property string direction
    required property string status

    readonly property color tint: status === "failed" ? Theme.statusRed : Theme.statusGreen

    implicitHeight: 40

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 16
        spacing: 12

        MaterialIcon {
            objectName: "directionIcon"
            name: row.direction === "incoming" ? "call_received" : "call_made"
            size: 20
            color: row.tint
        }
        Text {
            objectName: "fileName"
            Layout.fillWidth: true
            text: row.fileName
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.bodyMedium
            font.bold: true
            color: Theme.onSurface
        }
        Text {
            objectName: "statusLabel"
            text: ({
                    "sending": "Sending",
                    "receiving": "Receiving",
                    "received": "Received",
                    "sent": "Sent",
                    "failed": "Failed"
                })[row.status]
            font.pixelSize: Theme.bodyMedium
            font.bold: true
            color: row.tint
        }
    }
}
