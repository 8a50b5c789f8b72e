import QtQuick
import QtQuick.Controls.Basic
import vx4App

// Multi-line text field with an optional header line.
Column {
    id: root

    property color headerTextColor: Theme.colorTextSecondary
    property string headerText: ""
    property real areaHeight: DpiSettings.scaling(232)
    property color areaColor: Theme.colorBackgroundSecondary
    property color areaTextColor: Theme.colorTextSecondary
    property string placeholderText: ""
    property alias text: area.text
    readonly property TextArea textArea: area
    readonly property Label headerLabel: header

    function clearArea() {
        area.clear()
    }

    spacing: 0
    width: DpiSettings.scaling(289)

    Label {
        id: header

        readonly property bool isEmpty: root.headerText.trim().length === 0

        width: root.width
        height: isEmpty ? 0 : DpiSettings.scaling(24)
        font.pixelSize: DpiSettings.scaling(16)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideMiddle
        color: root.headerTextColor
        text: root.headerText
    }

    TextArea {
        id: area

        property color selectionColorRGB: Theme.colorBrand

        width: root.width
        height: root.areaHeight
        color: root.areaTextColor
        wrapMode: TextEdit.Wrap
        font.pixelSize: DpiSettings.scaling(14)
        placeholderText: root.placeholderText
        placeholderTextColor: Theme.colorTextSecondary
        selectionColor: Qt.rgba(selectionColorRGB.r, selectionColorRGB.g, selectionColorRGB.b, 0.2)
        selectedTextColor: Theme.colorTextPrimary

        background: Rectangle {
            width: area.width
            height: area.height
            radius: DpiSettings.scaling(12)
            color: root.areaColor
        }
    }
}
