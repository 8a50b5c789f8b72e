import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import vx4App

// One order of the queue: its number in large type, or a chip whose green
// fill shows the share of its items that are ready. Draws from its top-left
// corner; it has no size of its own.
Item {
    id: root

    required property var index
    required property var number
    required property var allItems
    required property var readyItems
    property bool isShowProgress: false
    property var isReadyModel
    property bool isLast: false
    // How wide the number may be drawn from the cell's left edge: a number
    // never runs into the next column or past the edge of the grid.
    required property real numberWidth

    readonly property string _numberText: root.number === undefined || root.number === null ? "" : String(root.number)

    readonly property real _fillWidth: {
        if (root.isReadyModel)
            return _chip.width
        return root.allItems > 0 ? _chip.width * 0.8 * root.readyItems / root.allItems : 0
    }
    // A new chip shows its fill at once; only later changes animate.
    property bool _animateFill: false

    function getPixelSize() {
        if (root.isReadyModel)
            return root.isLast ? DpiSettings.scaling(84) : DpiSettings.scaling(60)
        return DpiSettings.scaling(48)
    }

    Component.onCompleted: _animateFill = true

    // An order number too wide for its label at its own size shrinks, down
    // to 24 at the smallest; only a number too wide even then is cut, and
    // it shows "…" so that what is left can never pass for another order's
    // number. Cut on the left: the last digits tell neighbouring orders
    // apart.
    component OrderNumber: Label {
        textFormat: Text.PlainText
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: DpiSettings.scaling(24)
        elide: Text.ElideLeft
    }

    OrderNumber {
        objectName: "orderNumberLabel"
        visible: !root.isShowProgress
        width: Math.max(0, root.numberWidth)
        text: root._numberText
        font.weight: 700
        // Spelled out rather than through getPixelSize(), so the binding
        // follows isLast and isReadyModel.
        font.pixelSize: root.isReadyModel ? (root.isLast ? DpiSettings.scaling(84) : DpiSettings.scaling(60))
                                          : DpiSettings.scaling(48)
        color: root.isReadyModel ? Theme.colorGreen : Theme.colorTextSecondary
    }

    Rectangle {
        id: _chip
        objectName: "orderProgress"
        visible: root.isShowProgress
        width: DpiSettings.scaling(120)
        height: DpiSettings.scaling(66)
        radius: DpiSettings.scaling(12)
        color: Theme.colorBrand

        // The fill is a plain rectangle: the mask cuts it to the chip's
        // rounded outline.
        layer.enabled: visible
        // The effect is sized to the chip by the layer, so the mask follows
        // the effect's own size.
        layer.effect: OpacityMask {
            id: _mask

            maskSource: Item {
                width: _mask.width
                height: _mask.height

                Rectangle {
                    anchors.fill: parent
                    radius: DpiSettings.scaling(12)
                }
            }
        }

        Rectangle {
            objectName: "orderProgressFill"
            width: root._fillWidth
            height: _chip.height
            color: Theme.colorGreen

            Behavior on width {
                enabled: root._animateFill
                NumberAnimation {
                    duration: 150
                    easing.type: Easing.Linear
                }
            }
        }

        // Centred on the chip, within the chip and within the part of it
        // that the cell shows.
        OrderNumber {
            objectName: "orderProgressNumberLabel"
            width: Math.max(0, Math.min(_chip.width, 2 * root.numberWidth - _chip.width))
            height: DpiSettings.scaling(54)
            anchors.centerIn: parent
            text: root._numberText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(42)
            font.weight: 600
            color: Theme.colorTextButton
        }
    }
}
