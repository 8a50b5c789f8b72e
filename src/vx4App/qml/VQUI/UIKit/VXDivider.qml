import QtQuick
import vx4App

// Horizontal line of one pixel, centred in the divider's height.
Item {
    id: root

    property color color: Theme.colorStrokeDark

    height: 1

    Rectangle {
        width: root.width
        height: 1
        y: (root.height - 1) / 2
        color: root.color
    }
}
