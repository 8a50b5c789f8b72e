import QtQuick
import Qt5Compat.GraphicalEffects
import vx4App

// What a popup of the window lays over the rest while it is open: a dark
// veil over a blurred picture of `source`.
Rectangle {
    id: root

    property Item source

    color: "#AA000000"

    FastBlur {
        anchors.fill: parent
        z: -1
        source: root.source
        radius: DpiSettings.scaling(48)
    }
}
