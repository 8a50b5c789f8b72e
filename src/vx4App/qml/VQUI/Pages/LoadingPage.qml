import QtQuick
import QtQuick.Controls.Basic
import vx4App

// Holds the window back until the point's data has arrived from the server
// once, or until it is known that it cannot arrive (offline).
Page {
    id: root

    signal dbSynced()
    signal supportClicked()

    focus: true

    StackView.onActivated: {
        if (!AppCore.qmlEnv.isOnline || !AppCore.syncDBService.waitingFirstSync)
            root.dbSynced()
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Asterisk) {
            event.accepted = true
            root.supportClicked()
        }
    }

    Connections {
        target: AppCore.syncDBService
        function onSyncFinished() {
            if (root.visible)
                root.dbSynced()
        }
    }

    background: Rectangle {
        color: Theme.colorBackgroundMain
    }

    TextButton {
        objectName: "loadingSupportButton"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        type: "clear"
        size: "m"
        beforeIcon: "qrc:/icons/support-blue.svg"
        text: qsTr("Техническая поддержка")
        onClicked: root.supportClicked()
    }

    Column {
        anchors.centerIn: parent
        spacing: DpiSettings.scaling(32)

        Image {
            width: DpiSettings.scaling(350)
            height: DpiSettings.scaling(70)
            sourceSize.width: Math.round(width)
            sourceSize.height: Math.round(height)
            fillMode: Image.PreserveAspectFit
            source: Theme.isDark ? "qrc:/icons/logo/vx-logo-text-dark.svg"
                                 : "qrc:/icons/logo/vx-logo-text-light.svg"
        }

        Item {
            width: parent.width
            height: DpiSettings.scaling(18)
        }

        VXWaiter {
            anchors.horizontalCenter: parent.horizontalCenter
            width: DpiSettings.scaling(120)
            height: DpiSettings.scaling(120)
        }

        Label {
            objectName: "loadingStatusLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Пожалуйста ожидайте...%1").arg(AppCore.authPage.loadingStatus)
            textFormat: Text.PlainText
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.Normal
            color: Theme.colorStrokeLight
        }
    }
}
