import QtQuick
import QtQuick.Controls.Basic
import vx4App

// The authorisation page after a failed sign-in.
ApplicationWindow {
    width: 1920
    height: 1080
    visible: true
    font.family: "Onest"

    AuthPage {
        id: page
        anchors.fill: parent
    }

    Component.onCompleted: {
        AppCore.authPage.supportPhone = "+7 800 555-35-35"
        AppCore.authPage.logo = "qrc:/icons/logo/vx-logo-text-dark.svg"
        AppCore.setResult("auth_domain", ["Не удалось подключиться к серверу."])
        AppCore.qmlEnv.domain = "cafe-na-naberezhnoy"
        page.domainAuth("cafe-na-naberezhnoy")
    }
}
