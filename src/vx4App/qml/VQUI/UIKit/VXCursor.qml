import QtQuick
import vx4App

// Text cursor of VXTextInput: a thin brand-coloured bar, red in the error
// state, that blinks while the field shows its cursor.
Rectangle {
    id: root

    property bool isError: false
    required property bool cursorVisible

    width: 1
    height: 12
    color: isError ? Theme.colorRed : Theme.colorBrand
    visible: false

    onCursorVisibleChanged: {
        if (!cursorVisible)
            visible = false
    }

    SequentialAnimation {
        loops: Animation.Infinite
        running: root.cursorVisible

        PropertyAction { target: root; property: "visible"; value: true }
        PauseAnimation { duration: 600 }
        PropertyAction { target: root; property: "visible"; value: false }
        PauseAnimation { duration: 600 }
    }
}
