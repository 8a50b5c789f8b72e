import QtQuick

// Invisible area over its parent that emits `triggered` after a quick series
// of clicks, each within `maxClickInterval` ms of the one before.
MouseArea {
    id: root

    property int clickCount: 0
    property int clickCountRequired: 5
    property int maxClickInterval: 1000

    signal triggered()

    anchors.fill: parent

    onClicked: {
        clickCount += 1
        if (clickCount >= clickCountRequired) {
            clickCount = 0
            seriesTimer.stop()
            triggered()
        }
        seriesTimer.restart()
    }

    Timer {
        id: seriesTimer
        interval: root.maxClickInterval
        repeat: false
        onTriggered: {
            root.clickCount = 0
            stop()
        }
    }
}
