import QtQuick
import Tovaro

// The recent transfers; grows with its rows and never scrolls.
Rectangle {
    id: list

    property alias model: rows.model

    signal cancelRequested(string recordId)

    implicitHeight: Math.max(96, column.implicitHeight + 16)
    radius: 12
    color: Theme.surfaceContainerLowest
    border.width: 1
    border.color: Theme.outlineVariant

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8

        Repeater {
            id: rows
            objectName: "activityRows"
            ActivityRow {
                width: column.width
                onCancelRequested: recordId => list.cancelRequested(recordId)
            }
        }
    }

    Text {
        objectName: "noTransfers"
        anchors.centerIn: parent
        visible: rows.count === 0
        text: "No transfers"
        font.pixelSize: Theme.bodyMedium
        color: Theme.onSurfaceVariant
    }
}
