import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovaro

// One transfer: direction, file name and state; while under way, a bar under the name, the
// progress in words and a control that stops it; once failed, the reason under the name and
// whole in a tooltip.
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
    // Why it failed; empty otherwise.
    required property string message
    readonly property bool showsMessage: message !== ""

    signal cancelRequested(string recordId)

    readonly property color tint: status === "failed" ? Theme.statusRed : Theme.statusGreen

    implicitHeight: 40

    HoverHandler {
        id: hover
    }
    // The reason whole, wrapped; plain text, since a peer may have written it.
    ToolTip {
        id: reasonTip
        parent: row
        visible: hover.hovered && row.showsMessage
        delay: 500
        text: row.message
        width: Math.min(implicitWidth, row.width)
        contentItem: Text {
            text: reasonTip.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: reasonTip.font
            color: reasonTip.palette.toolTipText
        }
    }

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
            // Lifts the name so that it and the reason under it sit centred together.
            Layout.bottomMargin: row.showsMessage ? reason.height : 0
            text: row.fileName
            // A peer chose the name: markup in it is shown, never obeyed.
            textFormat: Text.PlainText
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

    // Outside the layout, like the bar: rows without a reason keep their look.
    Text {
        id: reason
        objectName: "messageLabel"
        visible: row.showsMessage
        x: layout.x + name.x
        y: layout.y + name.y + name.height
        width: name.width
        text: row.message
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Theme.bodySmall
        color: Theme.onSurfaceVariant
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
