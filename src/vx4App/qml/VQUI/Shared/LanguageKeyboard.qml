pragma Singleton
import QtQuick

// Layouts of the on-screen keyboard and numpad.
QtObject {
    readonly property string defaultCode: "ru-RU"

    readonly property var availbaleCodes: [
        { title: "Русский", code: "ru-RU" },
        { title: "English", code: "en-US" }
    ]

    // Letters stand as the keys show them at rest: Russian in capitals,
    // English in small letters. "dig" is the digits-and-symbols page.
    readonly property var keyboards: ({
        "dig": [
            ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0"],
            ["@", "#", "|", "_", "&", "-", "+", "(", ")", "/", "~"],
            ["*", "\"", "'", ":", ";", "!", "?", "=", "%"]
        ],
        "ru-RU": [
            ["Й", "Ц", "У", "К", "Е", "Н", "Г", "Ш", "Щ", "З", "Х", "Ъ"],
            ["Ф", "Ы", "В", "А", "П", "Р", "О", "Л", "Д", "Ж", "Э", "\\"],
            ["Я", "Ч", "С", "М", "И", "Т", "Ь", "Б", "Ю"]
        ],
        "en-US": [
            ["q", "w", "e", "r", "t", "y", "u", "i", "o", "p"],
            ["a", "s", "d", "f", "g", "h", "j", "k", "l", "\\"],
            ["z", "x", "c", "v", "b", "n", "m"]
        ]
    })

    readonly property var numpads: [
        ["1", "2", "3", "-"],
        ["4", "5", "6"],
        ["7", "8", "9"],
        [",", "0", "."]
    ]
}
