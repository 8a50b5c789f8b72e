import QtQuick
import QtQuick.Controls
import vx4App

// The display's window until the page flow lands: the authorisation page's
// place, fed by the application core.
ApplicationWindow {
    id: root

    width: 1280
    height: 720
    visible: true
    title: Qt.application.name
    font.family: "Onest"

    StackView {
        id: _pages

        anchors.fill: parent
        initialItem: Item {
            objectName: "domainAuthPage"

            Component.onCompleted: AppCore.authPage.enabled()

            Column {
                anchors.centerIn: parent
                spacing: 16

                Label {
                    text: qsTr("Авторизация")
                    font.pixelSize: 32
                }
                Label {
                    text: AppCore.authPage.shortVersionString
                    font.pixelSize: 16
                }
            }
        }
    }
}
