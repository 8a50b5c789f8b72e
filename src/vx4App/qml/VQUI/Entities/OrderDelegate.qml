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

    Label {
        objectName: "orderNumberLabel"
        visible: !root.isShowProgress
        text: root.number === undefined || root.number === null ? "" : String(root.number)
        textFormat: Text.PlainText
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

        Label {
            objectName: "orderProgressNumberLabel"
            width: DpiSettings.scaling(60)
            height: DpiSettings.scaling(54)
            anchors.centerIn: parent
            text: root.number === undefined || root.number === null ? "" : String(root.number)
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(42)
            font.weight: 600
            color: Theme.colorTextButton
        }
    }
}
