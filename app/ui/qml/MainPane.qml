import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovaro

// The discovery panel with the peers, and the recent activity below it.
ColumnLayout {
    id: pane

    required property HomeState home

    spacing: 16

    Rectangle {
        id: panel
        objectName: "discoveryPanel"
        Layout.fillWidth: true
        Layout.fillHeight: true
        radius: 20
        clip: true
        color: pane.home.dragging ? Theme.dropFill : Theme.surfaceContainerLowest
        border.width: pane.home.dragging ? 2 : 1
        border.color: pane.home.dragging ? Theme.accentBlue : Theme.outlineVariant

        DiscoveryField {
            anchors.fill: parent
        }

        RowLayout {
            id: heading
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 20

            Text {
                text: "Nearby"
                font.pixelSize: Theme.headlineSmall
                font.weight: Font.ExtraBold
                color: Theme.onSurface
            }
            Item {
                Layout.fillWidth: true
            }
            // One dialog cannot offer files and folders together, so the button asks which.
            FilledButton {
                id: chooseButton
                objectName: "chooseFilesButton"
                iconName: "upload_file"
                text: "Choose files"
                enabled: pane.home.hasTarget
                onClicked: chooseMenu.popup(chooseButton, 0, chooseButton.height)

                Menu {
                    id: chooseMenu
                    objectName: "chooseMenu"
                    MenuItem {
                        objectName: "sendFilesItem"
                        text: "Send files…"
                        onTriggered: pane.home.chooseFiles()
                    }
                    MenuItem {
                        objectName: "sendFolderItem"
                        text: "Send a folder…"
                        onTriggered: pane.home.chooseFolder()
                    }
                }
            }
        }

        // Tiles, or the empty state, both scroll when the panel is too short for them.
        Flickable {
            id: peerArea
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: heading.bottom
            anchors.bottom: parent.bottom
            anchors.margins: 20
            clip: true
            contentHeight: tiles.count > 0 ? flow.implicitHeight : emptyState.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Flow {
                id: flow
                width: peerArea.width
                spacing: 18
                visible: tiles.count > 0

                Repeater {
                    id: tiles
                    objectName: "peerTiles"
                    model: pane.home.peers
                    PeerTile {
                        selected: peerId === pane.home.targetPeerId
                        onTapped: pane.home.selectPeer(peerId)
                    }
                }
            }

            EmptyNearbyState {
                id: emptyState
                objectName: "emptyNearbyState"
                x: (peerArea.width - width) / 2
                y: Math.max(0, (peerArea.height - height) / 2)
                visible: tiles.count === 0
            }
        }
    }

    ActivityList {
        objectName: "activityList"
        Layout.fillWidth: true
        model: pane.home.activity
        onCancelRequested: recordId => pane.home.cancelTransfer(recordId)
    }
}
