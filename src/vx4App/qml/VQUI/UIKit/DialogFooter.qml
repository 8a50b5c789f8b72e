import QtQuick
import vx4App

// Footer bar with a reject button on the left and an accept button on the
// right; it only reports the choice, its owner closes what it belongs to.
Footer {
    id: root

    property bool visibleAccept: true
    property bool visibleReject: true
    property bool fullWidthAccept: !visibleReject
    property string acceptText: qsTr("Продолжить")
    property string rejectText: qsTr("Отмена")
    property bool enableAccept: true
    property string buttonSize: "s"

    signal accepted()
    signal rejected()

    y: parent ? parent.height - height : 0
    height: DpiSettings.scaling(72)
    color: Theme.colorBackgroundSecondary

    TextButton {
        id: rejectButton
        objectName: "rejectButton"
        x: DpiSettings.scaling(24)
        y: root.height / 2 - height / 2
        visible: root.visibleReject
        type: "clear-white"
        size: root.buttonSize
        text: root.rejectText
        onClicked: root.rejected()
    }

    TextButton {
        id: acceptButton
        objectName: "acceptButton"
        x: root.width - width - DpiSettings.scaling(24)
        y: root.height / 2 - height / 2
        width: !root.visibleReject && root.fullWidthAccept ? root.width - DpiSettings.scaling(48) : contentWidth
        visible: root.visibleAccept
        enabled: root.enableAccept
        type: "secondary"
        size: root.buttonSize
        text: root.acceptText
        onClicked: root.accepted()
    }
}
