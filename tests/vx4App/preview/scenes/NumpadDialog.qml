import QtQuick
import QtQuick.Controls.Basic
import vx4App
import "parts"

// The keyboard dialog open for a field that takes digits only.
ApplicationWindow {
    id: window
    width: 1920
    height: 1080
    visible: true
    font.family: "Onest"
    color: Theme.colorBackgroundMain

    Backdrop {}

    VXTextInput {
        id: amount
        x: 48
        y: 360
        text: "1250"
        Component.onCompleted: textField.inputMethodHints = Qt.ImhDigitsOnly
    }

    VXKeyboardDialog {
        backgroundItem: window.contentItem
        Component.onCompleted: {
            textInput = amount.textField
            open()
        }
    }
}
