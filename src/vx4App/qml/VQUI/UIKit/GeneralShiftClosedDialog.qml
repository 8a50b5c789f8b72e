import QtQuick
import vx4App

// Tells the user that the general shift is closed; its owner may destroy it
// at any time, accepting it only closes it.
StatusDialog {
    id: root

    text: qsTr("Общая смена закрыта")
    body: qsTr("Откройте общую смену, чтобы продолжить работу.")
    acceptText: qsTr("Понятно")
    visibleCancel: false
    isError: true

    onAccepted: root.close()
}
