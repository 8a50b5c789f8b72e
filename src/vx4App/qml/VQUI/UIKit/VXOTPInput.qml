import QtQuick
import QtQuick.Controls.Basic
import vx4App

// A short code shown as a row of cells. The newest character stays readable
// for `maskInterval` ms, every other one shows `maskSymbol`. A page feeds it
// (addLetter, popLetter, reset) and learns of a complete code by `filled`.
Row {
    id: root

    property bool isError: false
    property int length: 4
    property int maskInterval: 500
    property string maskSymbol: "•"
    // One record { letter, isNew } per character of `password`, in order.
    property var model: []
    property string password: ""

    signal filled()

    function isFull() {
        return password.length === length
    }

    function addLetter(letter) {
        if (password.length < length) {
            const text = String(letter)
            // Masks the previous newest character in the same update that
            // shows the new one: the list replacement below notifies once.
            if (password.length > 0)
                model[password.length - 1].isNew = false
            password += text
            model = model.concat([{ letter: text, isNew: true }])
        }
        if (isFull())
            filled()
    }

    function popLetter() {
        if (password.length === 0)
            return
        password = password.slice(0, -1)
        model = model.slice(0, -1)
    }

    function reset() {
        password = ""
        model = []
    }

    spacing: DpiSettings.scaling(16)

    Repeater {
        model: root.length

        delegate: Label {
            id: cell

            required property int index
            // The repeater puts its cells straight into the row.
            readonly property VXOTPInput input: cell.parent as VXOTPInput
            readonly property var entry: cell.input && cell.index < cell.input.model.length
                                         ? cell.input.model[cell.index] : null

            objectName: "cell" + index
            width: DpiSettings.scaling(42)
            height: DpiSettings.scaling(58)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(24)
            font.bold: true
            color: Theme.colorTextPrimary
            text: !entry ? "" : (entry.isNew ? (entry.letter || "") : cell.input.maskSymbol)

            background: Rectangle {
                color: Theme.colorBackgroundSecondary
                radius: DpiSettings.scaling(16)
                border.color: cell.input && cell.input.isError ? Theme.colorRed : Theme.colorBrand
                border.width: cell.input && (cell.input.isError
                                             || (cell.input.password.length > 0 && cell.index === cell.input.password.length))
                              ? DpiSettings.scaling(1) : 0
            }

            Timer {
                interval: cell.input ? cell.input.maskInterval : 0
                repeat: false
                running: cell.entry !== null && cell.entry.isNew === true
                onTriggered: {
                    cell.entry.isNew = false
                    cell.input.modelChanged()
                }
            }
        }
    }
}
