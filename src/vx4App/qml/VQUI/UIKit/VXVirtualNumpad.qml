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

    // A repeater's key of the rows below; it reaches the numpad by id, as Qt
    // 6.4 gives a delegate no typed way out to the document around it.
    component LabelKey: VXKeyboardButton {
        id: labelKey

        required property string modelData

        Layout.preferredWidth: root.wrem // qmllint disable unqualified
        Layout.preferredHeight: root.hrem // qmllint disable unqualified
        text: labelKey.modelData
        onClicked: root.pressKeyboard(labelKey.text) // qmllint disable unqualified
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
