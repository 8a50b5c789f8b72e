import QtQuick
import QtQuick.Controls.Basic
import vx4App
import "parts"

// An error status dialog open over a page; a confirmation next to it is
// shown by DialogsConfirm.qml.
ApplicationWindow {
    width: 1920
    height: 1080
    visible: true
    font.family: "Onest"
    color: Theme.colorBackgroundMain

    Backdrop {}

    StatusDialog {
        id: dialog
        visibleCancel: false
        Component.onCompleted: show("Не удалось войти", "Домен не найден. Проверьте название и попробуйте ещё раз.")
    }
}
