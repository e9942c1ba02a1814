import QtQuick
import QtQuick.Layouts
import Tovaro

// The top bar: badge, title, discovery state and the pause/resume control.
Item {
    id: header

    required property HomeState home

    implicitHeight: 72

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 16
        spacing: 12

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 12
            color: Theme.inverseSurface
            MaterialIcon {
                anchors.centerIn: parent
                name: "near_me"
                size: 22
                // Pure white like the icons on primary; inverseOnSurface would grey it.
                color: Theme.onPrimary
            }
        }
        Text {
            text: "Tovaro"
            font.pixelSize: Theme.titleLarge
            font.bold: true
            color: Theme.onSurface
        }
        Item {
            Layout.fillWidth: true
        }
        StatusPill {
            objectName: "headerPill"
            iconName: header.home.running ? "wifi_tethering" : "pause"
            text: header.home.statusText
            tint: header.home.running ? Theme.statusGreen : Theme.statusAmber
        }
        IconButton {
            objectName: "toggleButton"
            iconName: header.home.running ? "pause" : "play_arrow"
            toolTip: header.home.running ? "Pause discovery" : "Resume discovery"
            onClicked: header.home.toggle()
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.outlineVariant
    }
}
