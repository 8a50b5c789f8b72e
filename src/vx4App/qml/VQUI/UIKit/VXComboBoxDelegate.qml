import QtQuick
import QtQuick.Controls.Basic
import vx4App

// One row of a drop-down list.
ItemDelegate {
    id: root

    required property int index
    property bool isCurrentIndex: false
    property color popupColor: Theme.colorBackgroundBasic
    readonly property bool accented: hover.hovered || down

    implicitHeight: DpiSettings.scaling(48)
    width: ListView.view ? ListView.view.width : implicitWidth
    leftPadding: DpiSettings.scaling(16)
    rightPadding: DpiSettings.scaling(16)
    hoverEnabled: true
    font.pixelSize: DpiSettings.scaling(16)

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    background: Rectangle {
        radius: DpiSettings.scaling(4)
        color: root.down ? Theme.colorBrandDark : (hover.hovered ? Theme.colorBrand : root.popupColor)
        opacity: hover.hovered && !root.isCurrentIndex ? 0.5 : 1
        border.width: root.visualFocus ? 2 : 0
        border.color: Theme.colorTextPrimary
    }

    contentItem: Label {
        objectName: "comboBoxOptionText"
        text: root.text
        color: !root.enabled ? Theme.colorTextDisable
                             : (root.accented ? Theme.colorTextButton : Theme.colorTextPrimary)
        font: root.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }
}
