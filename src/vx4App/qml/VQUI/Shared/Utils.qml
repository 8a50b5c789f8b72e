pragma Singleton
import QtQuick

// Formatting helpers shared by the pages and the UI kit.
QtObject {
    readonly property var _userColors: ["#009CF3", "#F36E0E", "#64CC64"]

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
}
