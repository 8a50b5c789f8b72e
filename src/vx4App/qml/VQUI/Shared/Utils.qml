pragma Singleton
import QtQuick
import vx4App

// Formatting helpers and one-call dialogs shared by the pages and the UI kit.
QtObject {
    id: root

    // By address rather than by type: the kit's documents use this module's
    // singletons, so naming them here would make the types depend on each
    // other.
    readonly property Component dialogComponent: Qt.createComponent("../UIKit/StatusDialog.qml")
    readonly property Component generalShiftDialogComponent: Qt.createComponent("../UIKit/GeneralShiftClosedDialog.qml")
    property var generalShiftDialogPtr: undefined
    property bool isCanOpenShiftDialog: false
    readonly property int fractionalCount: 2

    readonly property var _userColors: ["#009CF3", "#F36E0E", "#64CC64"]
    readonly property var _monthNames: [
        qsTr("Январь"), qsTr("Февраль"), qsTr("Март"), qsTr("Апрель"), qsTr("Май"), qsTr("Июнь"),
        qsTr("Июль"), qsTr("Август"), qsTr("Сентябрь"), qsTr("Октябрь"), qsTr("Ноябрь"), qsTr("Декабрь")
    ]

    // Amount in minor units as "1 234,56".
    function formatMoney(money) {
        const negative = money < 0
        const value = Math.abs(money)
        const fractional = value % 100
        let fractionalText = String(fractional)
        if (fractionalText.length === 2 && fractional >= 10) {
            // as it is
        } else if (fractional < 10) {
            fractionalText = "0" + fractionalText
        } else {
            fractionalText = fractionalText + "0"
        }
        const digits = String((value - fractional) / 100)
        let decimalText = ""
        for (let i = 0; i < digits.length; ++i) {
            if (i > 0 && (digits.length - i) % 3 === 0)
                decimalText += " "
            decimalText += digits.charAt(i)
        }
        return (negative ? "-" : "") + decimalText + "," + fractionalText
    }

    // Multiplying first keeps a whole total whole: 57 at 100 % gives 57.
    function discountСalculation(total, discount) {
        return Math.floor(total * discount / 100)
    }

    function capitalize(string) {
        const text = string === undefined || string === null ? "" : String(string)
        return text.length === 0 ? text : text.charAt(0).toUpperCase() + text.slice(1)
    }

    function _twoDigits(value) {
        return value < 10 ? "0" + value : String(value)
    }

    // Time since `createdAt` (Unix seconds); a moment in the future, as a
    // clock running behind the server's gives, counts as no time at all.
    function getTimePeriod(createdAt) {
        const seconds = Math.max(0, Math.floor((Date.now() - createdAt * 1000) / 1000))
        const hours = Math.floor(seconds / 3600)
        const minutes = Math.floor((seconds % 3600) / 60)
        const rest = seconds % 60
        const tail = _twoDigits(minutes) + ":" + _twoDigits(rest)
        return hours > 0 ? _twoDigits(hours) + ":" + tail : tail
    }

    function getTime(val) {
        if (val === "00:00")
            return val
        return new Date(val * 1000).toLocaleTimeString(Qt.locale(), Locale.ShortFormat)
    }

    function getMonthName(index) {
        return Number.isInteger(index) && index >= 0 && index < 12 ? _monthNames[index] : undefined
    }

    // One of three colours, the same for the same name every time.
    function colorByUsername(username) {
        const text = String(username)
        let sum = 0
        for (let i = 0; i < text.length; ++i)
            sum += text.charCodeAt(i)
        return _userColors[sum % 3]
    }

    // Initials: the first character of each name, upper-cased; an empty
    // name contributes nothing.
    function signByUsername(firtname, lastname) {
        const first = firtname ? String(firtname) : ""
        const last = lastname ? String(lastname) : ""
        return first.charAt(0).toUpperCase() + last.charAt(0).toUpperCase()
    }

    // JSON as rich text with coloured tokens; markup characters of the JSON
    // itself are escaped first.
    function syntaxHighlight(json, isDarkTheme) {
        const dark = isDarkTheme === undefined ? true : isDarkTheme
        let text = typeof json === "string" ? json : JSON.stringify(json, undefined, 2)
        text = String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        const tokens = /("(\\u[a-zA-Z0-9]{4}|\\[^u]|[^\\"])*"(\s*:)?|\b(true|false|null)\b|-?\d+(?:\.\d*)?(?:[eE][+\-]?\d+)?)/g
        return text.replace(tokens, function (match) {
            let style = dark ? "color:#b5cea8" : "color:#09869e"
            if (/^"/.test(match)) {
                if (/:$/.test(match))
                    style = dark ? "color:#9cdcfe" : "color:#0499d4"
                else
                    style = dark ? "color:#ce9178" : "color:#d38c15"
            } else if (/true|false/.test(match)) {
                style = dark ? "color:#368cd6" : "color:#0000ff"
            } else if (/null/.test(match)) {
                style = "null"
            }
            return "<span style=\"" + style + "\">" + match + "</span>"
        })
    }

    function getFullname(lastname, firstname) {
        const last = lastname ? String(lastname) : ""
        const first = firstname ? String(firstname) : ""
        const result = first.length === 0 ? last : last + " " + first.charAt(0) + "."
        return result.length === 0 ? qsTr("Гость") : result
    }

    function showDialog(parent, params, callback) {
        params.backgroundItem = parent
        const dialog = dialogComponent.createObject(parent, params)
        if (typeof callback === "function")
            dialog.accepted.connect(callback)
        dialog.accepted.connect(() => dialog.destroy())
        dialog.rejected.connect(() => dialog.destroy())
        dialog.open()
    }

    function _showStatus(parent, title, message, isError, cb) {
        const dialog = dialogComponent.createObject(parent, {
            text: title,
            body: message === undefined || message === null ? "" : String(message),
            visibleCancel: false,
            backgroundItem: parent,
            isError: isError
        })
        if (cb)
            dialog.accepted.connect(cb)
        dialog.accepted.connect(() => dialog.destroy())
        dialog.rejected.connect(() => dialog.destroy())
        dialog.open()
        return dialog
    }

    // Both hand back the dialog, which lives until it is accepted or
    // rejected.
    function showErrorDialog(parent, title, message) {
        return _showStatus(parent, title, message, true)
    }

    function showSuccessDialog(parent, title, message, cb) {
        return _showStatus(parent, title, message, false, cb)
    }

    function showGeneralShiftClosedDialog(parent) {
        // Kept untyped like the component (see above); opened through the
        // property that keeps it.
        generalShiftDialogPtr = generalShiftDialogComponent.createObject(parent, { backgroundItem: parent })
        generalShiftDialogPtr.open()
    }

    function closeGeneralShiftClosedDialog() {
        if (generalShiftDialogPtr) {
            generalShiftDialogPtr.destroy()
            generalShiftDialogPtr = undefined
        }
        isCanOpenShiftDialog = true
    }

    // The answer handler of AppCore.dispatch for a control that was disabled
    // while its flow ran.
    function callback(item) {
        return function (err, body) {
            item.enabled = true
            if (err)
                showErrorDialog(item, err, body)
        }
    }
}
