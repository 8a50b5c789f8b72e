import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import vx4App

// Chooses the monitor and the full-screen mode of the queue; after a
// countdown it goes on by itself, so an unattended display still reaches the
// queue after every start.
Page {
    id: root

    property var availableScreens: Application.screens
    property string preferredScreenName: UiSettings.screenName
    property bool initialFullscreen: UiSettings.isFullscreen
    property int countdownSeconds: 10
    property int remainingSeconds: countdownSeconds
    property string selectedScreenName: ""
    property bool setupActive: false
    property bool submitting: false
    property string errorText: ""
    // Length of one countdown second; tests shorten it.
    property int tickInterval: 1000

    readonly property var selectedScreen: {
        const screens = root.availableScreens
        if (!screens || screens.length === 0)
            return null
        for (let i = 0; i < screens.length; ++i) {
            if (screens[i].name === root.selectedScreenName)
                return screens[i]
        }
        return screens[0]
    }

    readonly property var monitorOptions: {
        const options = []
        const screens = root.availableScreens || []
        for (let i = 0; i < screens.length; ++i) {
            options.push({
                label: qsTr("Монитор %1 — %2 (%3 × %4)")
                       .arg(i + 1).arg(screens[i].name).arg(screens[i].width).arg(screens[i].height)
            })
        }
        return options
    }

    readonly property int _selectedIndex: {
        const screens = root.availableScreens || []
        for (let i = 0; i < screens.length; ++i) {
            if (screens[i] === root.selectedScreen)
                return i
        }
        return -1
    }

    signal continueRequested(string screenName, bool fullscreen)

    function savingFailed(message) {
        root.errorText = message
        root.submitting = false
    }

    function start() {
        // The screen the page's window is on.
        root.selectedScreenName = root.preferredScreenName !== ""
                ? root.preferredScreenName
                : (root.Window.window ? root.Screen.name : "")
        _fullscreen.checked = root.initialFullscreen
        root.submitting = false
        root.errorText = ""
        root.setupActive = true
        root.restartCountdown()
        _picker.forceActiveFocus()
    }

    function restartCountdown() {
        root.remainingSeconds = root.countdownSeconds
        if (_countdown.running)
            _countdown.restart()
    }

    function submit() {
        if (!root.setupActive || root.submitting || !root.selectedScreen)
            return
        root.submitting = true
        root.continueRequested(root.selectedScreen.name, _fullscreen.checked)
    }

    objectName: "displaySetupPage"

    StackView.onActivated: root.start()
    StackView.onDeactivating: root.setupActive = false

    onAvailableScreensChanged: {
        if (root.setupActive)
            root.restartCountdown()
    }

    Timer {
        id: _countdown
        objectName: "displaySetupTimer"
        interval: root.tickInterval
        repeat: true
        running: root.setupActive && !root.submitting && root.errorText === ""
                 && !!root.availableScreens && root.availableScreens.length > 0
                 && !_picker.popup.visible
        onTriggered: {
            root.remainingSeconds = Math.max(0, root.remainingSeconds - 1)
            if (root.remainingSeconds === 0)
                root.submit()
        }
    }

    background: PageBackground {}

    Rectangle {
        id: _card
        objectName: "displaySetupCard"
        anchors.centerIn: parent
        width: Math.max(0, Math.min(root.width - DpiSettings.scaling(32), DpiSettings.scaling(560)))
        height: Math.max(0, Math.min(root.height - DpiSettings.scaling(32), _form.implicitHeight + DpiSettings.scaling(48)))
        radius: DpiSettings.scaling(16)
        color: Theme.colorBackgroundPrimary
        border.width: 1
        border.color: Theme.colorStrokeDark

        Flickable {
            id: _scroll
            anchors.fill: parent
            anchors.margins: DpiSettings.scaling(24)
            clip: true
            contentWidth: width
            contentHeight: _form.implicitHeight
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: _form
                width: _scroll.width
                spacing: DpiSettings.scaling(24)

                Column {
                    width: _form.width
                    spacing: DpiSettings.scaling(8)

                    Label {
                        width: parent.width
                        text: qsTr("Настройка экрана")
                        wrapMode: Text.WordWrap
                        font.pixelSize: DpiSettings.scaling(28)
                        font.bold: true
                        color: Theme.colorTextPrimary
                    }

                    Label {
                        width: parent.width
                        text: qsTr("Выберите монитор и режим отображения очереди заказов.")
                        wrapMode: Text.WordWrap
                        font.pixelSize: DpiSettings.scaling(16)
                        color: Theme.colorTextSecondary
                    }
                }

                Column {
                    width: _form.width
                    spacing: DpiSettings.scaling(8)

                    Label {
                        text: qsTr("Монитор")
                        font.pixelSize: DpiSettings.scaling(16)
                        color: Theme.colorTextPrimary
                    }

                    VXComboBox {
                        id: _picker
                        objectName: "monitorPicker"
                        width: parent.width
                        implicitHeight: DpiSettings.scaling(56)
                        font.pixelSize: DpiSettings.scaling(16)
                        hoverEnabled: true
                        model: root.monitorOptions
                        textRole: "label"
                        currentIndex: root._selectedIndex
                        enabled: !root.submitting && count > 0
                        opacity: enabled ? 1 : 0.4
                        onActivated: index => {
                            root.selectedScreenName = root.availableScreens[index].name
                            root.restartCountdown()
                        }
                    }

                    Label {
                        objectName: "noScreensLabel"
                        width: parent.width
                        visible: !root.availableScreens || root.availableScreens.length === 0
                        text: qsTr("Мониторы не найдены. Проверьте подключение.")
                        wrapMode: Text.WordWrap
                        font.pixelSize: DpiSettings.scaling(14)
                        color: Theme.colorRed
                    }
                }

                VXSwitch {
                    id: _fullscreen
                    objectName: "displayFullscreenSwitch"
                    width: _form.width
                    text: qsTr("Полноэкранный режим")
                    enabled: !root.submitting
                    opacity: enabled ? 1 : 0.4
                    hoverEnabled: true
                    onToggled: root.restartCountdown()

                    background: Rectangle {
                        radius: DpiSettings.scaling(8)
                        color: _fullscreen.down ? Theme.colorBackgroundAdditive : "transparent"
                        border.width: _fullscreen.visualFocus || _fullscreen.hovered ? 2 : 0
                        border.color: Theme.colorBrand
                    }
                }

                Label {
                    objectName: "displaySetupError"
                    width: _form.width
                    visible: root.errorText !== ""
                    text: root.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: DpiSettings.scaling(14)
                    color: Theme.colorRed
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: root.errorText
                }

                Column {
                    width: _form.width
                    spacing: DpiSettings.scaling(16)

                    Label {
                        objectName: "displaySetupCountdown"
                        width: parent.width
                        visible: root.errorText === "" && !!root.availableScreens && root.availableScreens.length > 0
                        text: root.submitting ? qsTr("Сохраняем настройки…")
                                              : qsTr("Автоматический переход через %1 с").arg(root.remainingSeconds)
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        font.pixelSize: DpiSettings.scaling(14)
                        color: Theme.colorTextSecondary
                    }

                    Button {
                        id: _continue
                        objectName: "displaySetupContinue"
                        width: parent.width
                        height: DpiSettings.scaling(56)
                        text: qsTr("Перейти к заказам")
                        enabled: !root.submitting && root.selectedScreen !== null
                        opacity: enabled ? 1 : 0.4
                        hoverEnabled: true
                        onClicked: root.submit()

                        contentItem: Label {
                            text: _continue.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            font.pixelSize: DpiSettings.scaling(18)
                            font.bold: true
                            color: Theme.colorTextButton
                        }

                        background: Rectangle {
                            radius: DpiSettings.scaling(12)
                            color: _continue.down ? Theme.colorBrandDark
                                                  : (_continue.hovered ? Theme.colorBrandNeutral : Theme.colorBrand)
                            border.width: _continue.visualFocus ? 2 : 0
                            border.color: Theme.colorTextPrimary
                        }
                    }
                }
            }
        }
    }
}
