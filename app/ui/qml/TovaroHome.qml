import QtQuick
import Tovaro

// The window's only screen. From 860 logical pixels of width up the status sits in a column
// on the right; below that, in a strip at the bottom.
Rectangle {
    id: screen

    required property HomeState homeState
    readonly property bool wide: width >= 860

    color: Theme.surface

    Header {
        id: header
        home: screen.homeState
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.right: screen.wide ? statusPanel.left : parent.right
    }

    MainPane {
        home: screen.homeState
        anchors.left: parent.left
        anchors.right: header.right
        anchors.top: header.bottom
        anchors.bottom: screen.wide ? parent.bottom : statusStrip.top
        anchors.margins: 20
    }

    StatusPanel {
        id: statusPanel
        objectName: "statusPanel"
        home: screen.homeState
        visible: screen.wide
        width: screen.wide ? 310 : 0
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }

    StatusStrip {
        id: statusStrip
        objectName: "statusStrip"
        home: screen.homeState
        visible: !screen.wide
        height: screen.wide ? 0 : implicitHeight
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
