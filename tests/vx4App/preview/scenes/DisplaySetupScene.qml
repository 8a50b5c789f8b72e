import QtQuick
import QtQuick.Controls
import vx4App

// The display setup page counting down on its first visit.
ApplicationWindow {
    width: 1920
    height: 1080
    visible: true
    font.family: "Onest"

    StackView {
        anchors.fill: parent
        initialItem: DisplaySetupPage {}
    }
}
