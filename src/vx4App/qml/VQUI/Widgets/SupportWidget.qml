import QtQuick
import QtQuick.Controls.Basic
import vx4App

// The support panel: header, information, telephone footer, and the
// delete-data confirmation that cannot be accepted in its first seconds.
Column {
    id: root

    property string pointName: ""
    property string terminalName: ""
    property string domain: ""
    property string partner: ""
    property string email: ""
    property string versioName: ""
    property string supportPhone: ""
    property var networkInfo
    property bool visibleRemoveButton: false
    property bool visibleExitButton: false

    property int timerCount: 5
    readonly property string acceptText: qsTr("Продолжить (%1)").arg(root.timerCount)
    // Length of one countdown second; tests shorten it.
    property int tickInterval: 1000

    signal openRemoveDialogClicked()
    signal allStopAndRemove()
    signal backClicked()

    function openAnswerDialog() {
        _answer.open()
    }

    Rectangle {
        id: _panel
        width: root.width
        height: root.height - DpiSettings.scaling(104)
        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundPrimary

        Row {
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(24)
            height: DpiSettings.scaling(48)
            spacing: DpiSettings.scaling(12)

            ImageButton {
                objectName: "supportBackButton"
                anchors.verticalCenter: parent.verticalCenter
                size: "xs"
                source: "qrc:/icons/arrow-back-white.svg"
                onClicked: root.backClicked()
            }

            Label {
                anchors.verticalCenter: parent.verticalCenter
                height: DpiSettings.scaling(32)
                text: qsTr("Техническая поддержка")
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: DpiSettings.scaling(16)
                font.bold: true
                color: Theme.colorTextPrimary
            }
        }

        SupportView {
            objectName: "supportView"
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(92)
            width: _panel.width - DpiSettings.scaling(48)
            height: _panel.height - DpiSettings.scaling(92) - DpiSettings.scaling(24)
            domain: root.domain
            pointName: root.pointName
            terminalName: root.terminalName
            partner: root.partner
            email: root.email
            versioName: root.versioName
            networkInfo: root.networkInfo
            visibleRemoveButton: root.visibleRemoveButton
            visibleExitButton: root.visibleExitButton
            onRemoveAllClicked: root.openRemoveDialogClicked()
            onLogoutClicked: Qt.quit()
        }
    }

    SupportPhoneView {
        width: root.width
        height: DpiSettings.scaling(104)
        phone: root.supportPhone
        isLogoutVisible: false
    }

    StatusDialog {
        id: _answer
        objectName: "removeConfirmation"
        text: qsTr("Удалять данные можно только по рекомендации технической поддержки")
        body: qsTr("Вы уверены что хотите продолжить?")
        isError: false
        visibleCancel: true
        acceptText: root.timerCount !== 0 ? root.acceptText : qsTr("Продолжить")
        enableAccept: root.timerCount === 0

        onOpened: _countdown.start()
        onRejected: _answer.close()
        onAccepted: {
            if (root.timerCount !== 0)
                return
            root.allStopAndRemove()
            _answer.close()
        }
        onClosed: {
            _countdown.stop()
            root.timerCount = 5
        }
    }

    Timer {
        id: _countdown
        interval: root.tickInterval
        repeat: true
        onTriggered: {
            if (root.timerCount !== 0)
                root.timerCount -= 1
            else
                stop()
        }
    }
}
