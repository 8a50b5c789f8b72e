import QtQuick
import QtQuick.Controls
import vx4App

// The display setup page counting down on its first visit, pushed the way
// the main window pushes it.
ApplicationWindow {
    width: 1920
    height: 1080
    visible: true
    font.family: "Onest"

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Page {}
    }

    Component.onCompleted: stack.push(setup, StackView.Immediate)

    DisplaySetupPage {
        id: setup
        visible: false
    }
}
