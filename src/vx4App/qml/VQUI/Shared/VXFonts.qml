import QtQuick

// Loads the bundled font file; `onest` is its family name once loaded.
Item {
    readonly property string onest: _loader.status === FontLoader.Ready ? _loader.name : ""

    visible: false

    FontLoader {
        id: _loader
        source: "qrc:/fonts/Onest/Onest.ttf"
    }
}
