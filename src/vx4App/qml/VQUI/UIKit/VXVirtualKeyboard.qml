import QtQuick
import QtQuick.Layouts
import vx4App
import "KeyboardEditing.js" as KeyboardEditing

// On-screen keyboard typing into the editor handed to it as `textInput`:
// Russian and English letters, a digits-and-symbols page, one-shot capitals
// and caps lock, a delete key that repeats while held, and an enter key that
// only reports itself.
Item {
    id: root

    required property var textInput
    required property int cursorPosition
    readonly property int wrem: Math.trunc((parent ? parent.width : 0) / 12)
    readonly property int hrem: Math.trunc(DpiSettings.scaling(55))
    property bool enableCaps: true
    property bool isUpper: false
    property bool isForeveUpper: false
    property string currentCode: LanguageKeyboard.defaultCode
    property bool isDig: false
    readonly property string currentKeyboard: isDig ? "dig" : currentCode

    signal enterClicked()

    function pressKeyboard(text) {
        textInput.insert(cursorPosition, text)
        if (isUpper)
            isUpper = false
    }

    function pressRemoveKyeboard() {
        KeyboardEditing.removeBefore(textInput, cursorPosition)
    }

    readonly property var _rows: LanguageKeyboard.keyboards[currentKeyboard]
    readonly property bool _capital: isForeveUpper || isUpper
    readonly property string _capsIcon: {
        const shade = Theme.isDark ? "white" : "black"
        if (isForeveUpper)
            return "qrc:/icons/caps-filled-line-" + shade + ".svg"
        if (isUpper)
            return "qrc:/icons/caps-filled-" + shade + ".svg"
        return "qrc:/icons/caps-" + shade + ".svg"
    }

    width: parent ? parent.width : 0
    height: keys.height

    // A repeater's key of the rows below; it reaches the keyboard by id, as
    // Qt 6.4 gives a delegate no typed way out to the document around it.
    component LetterKey: VXKeyboardButton {
        id: letterKey

        required property string modelData

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: root.hrem // qmllint disable unqualified
        text: root._capital ? letterKey.modelData.toUpperCase() : letterKey.modelData.toLowerCase() // qmllint disable unqualified
        onClicked: root.pressKeyboard(letterKey.text) // qmllint disable unqualified
    }

    Column {
        id: keys
        width: root.width
        spacing: DpiSettings.scaling(5)

        RowLayout {
            width: keys.width
            Repeater {
                model: root._rows[0]
                delegate: LetterKey {}
            }
        }

        RowLayout {
            width: keys.width
            Repeater {
                model: root._rows[1]
                delegate: LetterKey {}
            }
        }

        RowLayout {
            width: keys.width

            VXKeyboardButton {
                objectName: "capsKey"
                Layout.preferredWidth: 1.3 * root.wrem
                Layout.preferredHeight: root.hrem
                visible: !root.isDig
                enabled: root.enableCaps
                icon: root._capsIcon
                onClicked: {
                    if (root.isForeveUpper) {
                        root.isForeveUpper = false
                        root.isUpper = false
                    } else {
                        root.isUpper = !root.isUpper
                    }
                }
                onDoubleClicked: root.isForeveUpper = true
            }

            Repeater {
                model: root._rows[2]
                delegate: LetterKey {}
            }

            VXKeyboardButton {
                objectName: "deleteKey"
                Layout.preferredWidth: 1.3 * root.wrem
                Layout.preferredHeight: root.hrem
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
            width: keys.width

            VXKeyboardButton {
                objectName: "layoutKey"
                Layout.preferredWidth: root.wrem
                Layout.preferredHeight: root.hrem
                type: "second"
                text: root.isDig ? "AБВ" : "?123"
                onClicked: root.isDig = !root.isDig
            }

            VXKeyboardButton {
                id: globeKey
                objectName: "globeKey"
                Layout.preferredWidth: root.wrem
                Layout.preferredHeight: root.hrem
                icon: "qrc:/icons/globe-gray.svg"
                onClicked: languages.open()

                VXLanguagePopup {
                    id: languages
                    objectName: "languagePopup"
                    model: LanguageKeyboard.availbaleCodes
                    x: 0
                    y: -height - DpiSettings.scaling(8)
                    onClicked: (code) => {
                        close()
                        root.currentCode = code
                    }
                }
            }

            VXKeyboardButton {
                objectName: "commaKey"
                Layout.preferredWidth: root.wrem
                Layout.preferredHeight: root.hrem
                text: ","
                onClicked: root.pressKeyboard(",")
            }

            VXKeyboardButton {
                objectName: "spaceKey"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: root.hrem
                icon: Theme.isDark ? "qrc:/icons/space-white.svg" : "qrc:/icons/space-black.svg"
                onClicked: root.pressKeyboard(" ")
            }

            VXKeyboardButton {
                objectName: "stopKey"
                Layout.preferredWidth: root.wrem
                Layout.preferredHeight: root.hrem
                text: "."
                onClicked: root.pressKeyboard(".")
            }

            VXKeyboardButton {
                objectName: "enterKey"
                Layout.preferredWidth: 2 * root.wrem
                Layout.preferredHeight: root.hrem
                type: "second"
                text: qsTr("Ввод")
                onClicked: root.enterClicked()
            }
        }
    }
}
