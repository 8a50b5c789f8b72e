import QtQuick
import QtQuick.Controls.Basic
import vx4App

// One choice of a list: the label and a ring at the right edge (or mirrored).
// A click only reports itself; the owner decides which choice is checked.
RadioButton {
    id: root

    property color textColor: Theme.colorTextPrimary
    property color checkedColor: Theme.colorGreen
    property color uncheckedColor: Theme.colorStrokeLight
    property bool mirror: false

    contentItem: Label {
        leftPadding: root.mirror ? root.indicator.width + root.spacing : 0
        rightPadding: root.mirror ? 0 : root.indicator.width + root.spacing
        verticalAlignment: Text.AlignVCenter
        font: root.font
        elide: Text.ElideRight
        color: root.textColor
        text: root.text
    }

    indicator: Rectangle {
        implicitWidth: DpiSettings.scaling(18)
        implicitHeight: DpiSettings.scaling(18)
        x: root.mirror ? 0 : root.width - width
        y: root.height / 2 - height / 2
        radius: DpiSettings.scaling(9)
        color: "transparent"
        border.color: root.checked ? root.checkedColor : root.uncheckedColor

        Rectangle {
            objectName: "dot"
            width: DpiSettings.scaling(9)
            height: DpiSettings.scaling(9)
            radius: DpiSettings.scaling(5)
            anchors.centerIn: parent
            color: root.checked ? root.checkedColor : root.uncheckedColor
            visible: root.checked
        }
    }

    // Takes every press, so the button itself never toggles.
    MouseArea {
        anchors.fill: parent
        z: 1
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
