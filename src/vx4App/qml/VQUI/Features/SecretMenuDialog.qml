import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import vx4App

// Hidden service dialog: behind a four-digit code, switches full-screen mode
// and the on-screen keyboard. It stores nothing: the host saves what
// `saveClicked` hands over.
Dialog {
    id: root

    property Item backgroundItem: T.ApplicationWindow.contentItem
    property string errorText: ""
    property bool isFullscreen: true
    property bool useVirtualKeyboard: true
    // Checks the entered code; tests put a stand-in here.
    property var accessGuard: ServiceMenuAccess

    signal saveClicked(bool fullscreen, bool virtualKeyboard)

    function onPasswordEntered() {
        const result = root.accessGuard.check(_password.password)
        if (result === ServiceMenuAccess.Accepted) {
            _pages.currentIndex = 1
            return
        }
        if (result === ServiceMenuAccess.Locked)
            root.errorText = qsTr("Слишком много попыток. Повторите через %1 с").arg(root.accessGuard.secondsLocked())
        else
            root.errorText = qsTr("Неправильный пароль")
        _password.reset()
    }

    function _resetAccess() {
        _pages.currentIndex = 0
        _password.reset()
        root.errorText = ""
    }

    objectName: "secretMenuDialog"
    parent: T.Overlay.overlay
    width: DpiSettings.scaling(350)
    height: DpiSettings.scaling(600)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape

    onAboutToShow: {
        root._resetAccess()
        _fullscreenSwitch.checked = root.isFullscreen
        _keyboardSwitch.checked = root.useVirtualKeyboard
    }
    onClosed: root._resetAccess()

    background: Rectangle {
        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundPrimary
    }

    // The popup makes its modal layer from a component with itself as the
    // context object; no typed route leads from the layer back to it.
    T.Overlay.modal: ModalBackdrop {
        source: root.backgroundItem // qmllint disable unqualified
    }

    // Built here, not in the deferred property itself, as its parts have ids.
    readonly property Item _content: Item {
        SwipeView {
            id: _pages
            objectName: "secretMenuPages"
            x: DpiSettings.scaling(20)
            y: DpiSettings.scaling(24)
            width: root.width - DpiSettings.scaling(40)
            height: root.height - DpiSettings.scaling(48)
            clip: true
            interactive: false

            Item {
                id: _accessStep

                Column {
                    width: _accessStep.width
                    spacing: DpiSettings.scaling(20)

                    VXOTPInput {
                        id: _password
                        objectName: "secretMenuPassword"
                        anchors.horizontalCenter: parent.horizontalCenter
                        isError: root.errorText.trim().length > 0
                        onFilled: root.onPasswordEntered()
                    }

                    Item {
                        width: _accessStep.width
                        height: DpiSettings.scaling(24)

                        Label {
                            objectName: "secretMenuError"
                            anchors.fill: parent
                            visible: root.errorText.trim().length > 0
                            text: root.errorText
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: DpiSettings.scaling(16)
                            font.bold: true
                            color: Theme.colorRed
                        }
                    }

                    Numpad {
                        objectName: "secretMenuNumpad"
                        anchors.horizontalCenter: parent.horizontalCenter
                        enableComma: false
                        onNumpadClicked: num => {
                            root.errorText = ""
                            _password.addLetter(String(num))
                        }
                        onDeleteClicked: _password.popLetter()
                    }
                }

                TextButton {
                    objectName: "secretMenuPasswordCancel"
                    y: _accessStep.height - height
                    width: _accessStep.width
                    size: "m"
                    text: qsTr("Отмена")
                    onClicked: root.reject()
                }
            }

            Item {
                id: _settingsStep

                Column {
                    width: _settingsStep.width
                    spacing: DpiSettings.scaling(20)

                    Row {
                        width: _settingsStep.width
                        spacing: DpiSettings.scaling(12)

                        Label {
                            width: DpiSettings.scaling(150)
                            height: DpiSettings.scaling(40)
                            text: qsTr("Полноэкранный режим")
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.WordWrap
                            font.pixelSize: DpiSettings.scaling(14)
                            color: Theme.colorTextPrimary
                        }

                        Item {
                            width: parent.width - DpiSettings.scaling(162)
                            height: DpiSettings.scaling(40)

                            VXSwitch {
                                id: _fullscreenSwitch
                                objectName: "fullscreenSwitch"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }

                    Row {
                        width: _settingsStep.width
                        spacing: DpiSettings.scaling(12)

                        Label {
                            width: DpiSettings.scaling(150)
                            height: DpiSettings.scaling(60)
                            text: qsTr("Использовать виртуальную клавиатуру")
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.WordWrap
                            font.pixelSize: DpiSettings.scaling(14)
                            color: Theme.colorTextPrimary
                        }

                        Item {
                            width: parent.width - DpiSettings.scaling(162)
                            height: DpiSettings.scaling(60)

                            VXSwitch {
                                id: _keyboardSwitch
                                objectName: "virtualKeyboardSwitch"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }

                Row {
                    // 20 below the spacer that ends 72 above the bottom
                    y: _settingsStep.height - DpiSettings.scaling(52)
                    width: _settingsStep.width
                    spacing: DpiSettings.scaling(16)

                    TextButton {
                        objectName: "secretMenuApply"
                        width: _settingsStep.width / 2 - DpiSettings.scaling(8)
                        size: "s"
                        type: "secondary"
                        text: qsTr("Применить")
                        onClicked: root.saveClicked(_fullscreenSwitch.checked, _keyboardSwitch.checked)
                    }

                    TextButton {
                        objectName: "secretMenuSettingsCancel"
                        width: _settingsStep.width / 2 - DpiSettings.scaling(8)
                        size: "s"
                        type: "attention-stroke"
                        text: qsTr("Отмена")
                        onClicked: root.reject()
                    }
                }
            }
        }
    }

    contentItem: root._content
}
