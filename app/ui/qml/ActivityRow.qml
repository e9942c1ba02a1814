import QtQuick
import QtQuick.Layouts
import Tovaro

// One transfer: direction, file name and state; while under way, a bar under the name, the
// progress in words and a control that stops it.
Item {
    id: row

    required property string recordId
    required property string fileName
    required property string direction
    required property string status
    required property bool active
    required property string statusText
    // Done of the total, 0 to 1; negative while the total is unknown.
    required property real progress

    signal cancelRequested(string recordId)

    readonly property color tint: status === "failed" ? Theme.statusRed : Theme.statusGreen

    implicitHeight: 40

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: row.active ? 4 : 16
        spacing: 12

        MaterialIcon {
            objectName: "directionIcon"
            name: row.direction === "incoming" ? "call_received" : "call_made"
            size: 20
            color: row.tint
        }
        Text {
            id: name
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
            text: row.statusText
            font.pixelSize: Theme.bodyMedium
            font.bold: !row.active
            color: row.active ? Theme.onSurfaceVariant : row.tint
        }
        IconButton {
            objectName: "cancelButton"
            visible: row.active
            iconName: "close"
            toolTip: "Cancel"
            onClicked: row.cancelRequested(row.recordId)
        }
    }

    // Outside the layout, so the name keeps its place whether or not the bar shows.
    Rectangle {
        objectName: "progressBar"
        visible: row.active
        x: layout.x + name.x
        y: layout.y + name.y + name.height + 2
        width: name.width
        height: 4
        radius: 2
        color: Theme.secondaryContainer

        Rectangle {
            objectName: "progressFill"
            visible: row.progress >= 0
            width: parent.width * Math.max(0, row.progress)
            height: parent.height
            radius: parent.radius
            color: Theme.primary
        }
    }
}
