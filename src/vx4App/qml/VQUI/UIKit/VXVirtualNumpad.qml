import QtQuick
import QtQuick.Layouts
import vx4App
import "KeyboardEditing.js" as KeyboardEditing

// On-screen numpad typing into the editor handed to it as `textInput`:
// digits, "-", ",", ".", a space, a delete key that repeats while held, and
// an enter key that only reports itself.
Item {
    id: root

    required property var textInput
    required property int cursorPosition
    readonly property int wrem: DpiSettings.scaling(55)
    readonly property int hrem: DpiSettings.scaling(55)

    signal enterClicked()

    function pressKeyboard(text) {
        textInput.insert(cursorPosition, text)
    }

    function pressRemoveKyeboard() {
        KeyboardEditing.removeBefore(textInput, cursorPosition)
    }

    width: parent ? parent.width : 0
    height: keys.height

    component LabelKey: VXKeyboardButton {
        required property string modelData

        Layout.preferredWidth: root.wrem
        Layout.preferredHeight: root.hrem
        text: modelData
        onClicked: root.pressKeyboard(text)
    }

    Column {
        id: keys
        x: root.width / 2 - width / 2
        spacing: DpiSettings.scaling(5)

        RowLayout {
            Repeater {
                model: LanguageKeyboard.numpads[0]
                delegate: LabelKey {}
            }
        }

        RowLayout {
            Repeater {
                model: LanguageKeyboard.numpads[1]
                delegate: LabelKey {}
            }
            VXKeyboardButton {
                objectName: "spaceKey"
                Layout.preferredWidth: root.wrem
                Layout.preferredHeight: root.hrem
                icon: Theme.isDark ? "qrc:/icons/space-white.svg" : "qrc:/icons/space-black.svg"
                onClicked: root.pressKeyboard(" ")
            }
        }

        RowLayout {
            Repeater {
                model: LanguageKeyboard.numpads[2]
                delegate: LabelKey {}
            }
            VXKeyboardButton {
                objectName: "deleteKey"
                Layout.preferredWidth: root.wrem
                Layout.preferredHeight: root.hrem
                type: "second"
                icon: Theme.isDark ? "qrc:/icons/delete-white.svg" : "qrc:/icons/delete-black.svg"
                onClicked: root.pressRemoveKyeboard()
                onPressAndHold: deleteRepeat.start()
                onReleased: deleteRepeat.stop()

                Timer {
                    id: deleteRepeat
                    objectName: "deleteRepeat"
                    interval: 50
                    repeat: true
                    onTriggered: root.pressRemoveKyeboard()
                }
            }
        }

        RowLayout {
            Repeater {
                model: LanguageKeyboard.numpads[3]
                delegate: LabelKey {}
            }
            VXKeyboardButton {
                objectName: "enterKey"
                Layout.preferredWidth: root.wrem
                Layout.preferredHeight: root.hrem
                type: "second"
                text: qsTr("Ввод")
                onClicked: root.enterClicked()
            }
        }
    }
}
