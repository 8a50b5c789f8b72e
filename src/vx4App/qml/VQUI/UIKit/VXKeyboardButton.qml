import QtQuick
import QtQuick.Controls.Basic
import vx4App

// Key of the on-screen keyboard and numpad. It acts at the press, so typing
// does not wait for the release, and it never takes the keyboard focus.
Rectangle {
    id: root

    property string text: ""
    property string icon: ""
    property string type: "primary"
    property color backgroundColor

    signal clicked()
    signal doubleClicked()
    signal pressAndHold()
    signal released()

    implicitWidth: DpiSettings.scaling(25)
    implicitHeight: DpiSettings.scaling(55)
    radius: DpiSettings.scaling(8)
    color: pointer.containsPress ? Theme.colorBrand : backgroundColor

    Label {
        anchors.fill: parent
        visible: root.text !== ""
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: DpiSettings.scaling(16)
        color: Theme.colorTextPrimary
        text: root.text
    }

    Image {
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        x: root.width / 2 - width / 2
        y: root.height / 2 - height / 2
        visible: root.icon !== ""
        source: root.icon
        sourceSize.width: Math.round(width)
        sourceSize.height: Math.round(height)
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: root.clicked()
        onDoubleClicked: root.doubleClicked()
        onPressAndHold: root.pressAndHold()
        onReleased: root.released()
        // A press taken away (the key hidden or disabled while held) ends
        // like a release, so a repeat started by the hold always stops.
        onCanceled: root.released()
    }

    StateGroup {
        state: root.type
        states: [
            State {
                name: "primary"
                PropertyChanges { target: root; backgroundColor: Theme.colorBackgroundPrimary }
            },
            State {
                name: "second"
                PropertyChanges { target: root; backgroundColor: Theme.colorBackgroundAdditive }
            }
        ]
    }
}
