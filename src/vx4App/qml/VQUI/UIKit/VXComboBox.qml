import QtQuick
import QtQuick.Controls.Basic
import vx4App

// Drop-down choice in the kit's look; the choice itself is the base combo
// box's.
ComboBox {
    id: root

    property color backgroundColor: Theme.colorBackgroundSecondary
    property bool isError: false
    property real popupHeight: DpiSettings.scaling(260)
    property string source: ""
    property real valueFontSize: root.font.pixelSize

    implicitWidth: DpiSettings.scaling(289)
    implicitHeight: DpiSettings.scaling(48)
    leftPadding: DpiSettings.scaling(12)
    rightPadding: DpiSettings.scaling(40)
    font.pixelSize: DpiSettings.scaling(16)
    hoverEnabled: true
    opacity: enabled ? 1 : 0.4

    background: Rectangle {
        color: root.down ? Theme.colorBackgroundAdditive : root.backgroundColor
        radius: DpiSettings.scaling(8)
        border.width: root.visualFocus ? 2 : 1
        border.color: root.isError ? Theme.colorRed
                                   : (root.visualFocus || root.hovered ? Theme.colorBrand : Theme.colorStrokeDark)
    }

    // The font is inherited from the box; only its pixel size is set here,
    // through valueFontSize.
    contentItem: Label {
        font.pixelSize: root.valueFontSize
        text: root.displayText
        color: root.enabled ? Theme.colorTextPrimary : Theme.colorTextDisable
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    indicator: Item {
        width: DpiSettings.scaling(20)
        height: DpiSettings.scaling(20)
        x: root.width - width - DpiSettings.scaling(12)
        y: (root.height - height) / 2
        rotation: root.down ? 180 : 0

        Image {
            objectName: "indicatorPicture"
            anchors.fill: parent
            visible: root.source !== ""
            source: root.source
            sourceSize.width: Math.round(width)
            sourceSize.height: Math.round(height)
            fillMode: Image.PreserveAspectFit
        }

        Canvas {
            objectName: "chevron"

            property color strokeColor: Theme.colorIconPrimary

            anchors.fill: parent
            visible: root.source === ""
            onStrokeColorChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.clearRect(0, 0, width, height)
                ctx.strokeStyle = strokeColor
                ctx.lineWidth = DpiSettings.scaling(2)
                ctx.lineCap = "round"
                ctx.lineJoin = "round"
                ctx.beginPath()
                ctx.moveTo(0.25 * width, 0.4 * height)
                ctx.lineTo(0.5 * width, 0.65 * height)
                ctx.lineTo(0.75 * width, 0.4 * height)
                ctx.stroke()
            }
        }
    }

    // An option's text: the text role of its entry, or the entry itself.
    function _optionText(entry) {
        if (root.textRole)
            return Array.isArray(root.model) ? entry.modelData[root.textRole] : entry[root.textRole]
        return entry.modelData !== undefined ? entry.modelData : entry.display
    }

    // The box makes its options through its own delegate model; they reach
    // it by id, as Qt 6.4 gives a delegate no typed way out to its control.
    delegate: VXComboBoxDelegate {
        id: option

        required property var model

        isCurrentIndex: option.index === root.currentIndex // qmllint disable unqualified
        highlighted: option.index === root.highlightedIndex // qmllint disable unqualified
        text: root._optionText(option.model) // qmllint disable unqualified
        font: root.font // qmllint disable unqualified
        width: root.popup.availableWidth // qmllint disable unqualified
    }

    popup: Popup {
        objectName: "comboBoxPopup"
        x: 0
        y: root.height + DpiSettings.scaling(4)
        width: root.width
        padding: DpiSettings.scaling(4)
        topMargin: DpiSettings.scaling(8)
        bottomMargin: DpiSettings.scaling(8)
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape

        background: Rectangle {
            color: Theme.colorBackgroundBasic
            radius: DpiSettings.scaling(8)
            border.width: 1
            border.color: Theme.colorStrokeDark
        }

        contentItem: ListView {
            objectName: "comboBoxOptions"
            model: root.delegateModel
            currentIndex: root.highlightedIndex
            implicitHeight: Math.min(contentHeight, root.popupHeight)
            clip: true
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
        }
    }
}
