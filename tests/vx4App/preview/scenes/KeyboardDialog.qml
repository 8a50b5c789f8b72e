import QtQuick
import QtQuick.Controls.Basic
import vx4App
import "parts"

// The keyboard dialog open for a text field, with the language list shown.
ApplicationWindow {
    id: window
    width: 1920
    height: 1080
    visible: true
    font.family: "Onest"
    color: Theme.colorBackgroundMain

    Backdrop {}

    VXTextInput {
        id: domain
        x: 48
        y: 360
        width: 480
        text: "cafe-on-the"
        placeholderText: "Домен"
        beforeIcon: "qrc:/icons/home-gray.svg"
    }

    VXKeyboardDialog {
        backgroundItem: window.contentItem
        Component.onCompleted: {
            textInput = domain.textField
            open()
            const globe = findChild(contentItem, "globeKey")
            if (globe)
                globe.clicked()
        }

        function findChild(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findChild(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }
    }
}
