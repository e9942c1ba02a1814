import QtQuick
import Tovaro

// Four evenly spaced rings behind the peer area, centred 20 pixels below the middle; the
// outermost has a radius of 0.46 times the shorter side.
Item {
    id: field

    readonly property real step: Math.min(width, height) * 0.46 / 4

    Repeater {
        model: 4
        Rectangle {
            required property int index
            readonly property real ringRadius: field.step * (index + 1)

            x: field.width / 2 - ringRadius
            y: field.height / 2 + 20 - ringRadius
            width: 2 * ringRadius
            height: width
            radius: ringRadius
            color: "transparent"
            border.width: 1
            border.color: Theme.secondaryContainer
            antialiasing: true
        }
    }
}
