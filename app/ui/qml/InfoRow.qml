import QtQuick
import QtQuick.Layouts
import Tovaro

// One line of the status panel: an icon beside a label and its value.
RowLayout {
    id: info

    property string iconName
    property string label
    property string value

    spacing: 14

    MaterialIcon {
        Layout.alignment: Qt.AlignTop
        name: info.iconName
        size: 22
        color: Theme.outline
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 2

        Text {
            text: info.label
            font.pixelSize: Theme.bodySmall
            color: Theme.onSurfaceVariant
        }
        Text {
            objectName: "infoValue"
            Layout.fillWidth: true
            text: info.value
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Theme.bodyMedium
            font.bold: true
            color: Theme.onSurface
        }
    }
}
