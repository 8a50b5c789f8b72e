import QtQuick
import QtQuick.Controls.Basic
import vx4App
import "parts"

// A confirmation status dialog with both buttons, over a page.
ApplicationWindow {
    width: 1920
    height: 1080
    visible: true
    font.family: "Onest"
    color: Theme.colorBackgroundMain

    Backdrop {}

    StatusDialog {
        text: "Удалить все данные?"
        body: "Локальная база будет удалена, приложение загрузит данные заново."
        acceptText: "Удалить"
        Component.onCompleted: open()
    }
}
