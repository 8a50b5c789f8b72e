import QtQuick
import vx4App

// Rounded bottom panel with a thin edge line along its rounded top.
Item {
    id: root

    property real radius: DpiSettings.scaling(12)
    property color color: Theme.colorBackgroundPrimary

    width: parent ? parent.width : 0
    height: DpiSettings.scaling(104)

    Rectangle {
        width: root.width
        height: DpiSettings.scaling(24)
        radius: root.radius
        color: Theme.colorStrokeDark
    }

    // Covers the edge rectangle but for a one-pixel band along its top.
    Rectangle {
        y: 1
        width: root.width
        height: root.height
        radius: root.radius
        color: root.color
    }
}
