import QtQuick
import Tovaro
import "Icons.js" as Icons

// One Material icon, named by its standard name.
Text {
    property string name
    property int size: 24

    text: Icons.codes[name] || ""
    font.family: Theme.iconFont
    font.pixelSize: size
    color: Theme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
