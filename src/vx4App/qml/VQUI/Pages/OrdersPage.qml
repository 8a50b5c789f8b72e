import QtQuick
import QtQuick.Controls.Basic
import vx4App

// The order queue guests look at: promotions on the left third, the orders
// being prepared and the ready ones in two panels on the right.
Page {
    id: root

    property var pageModel: AppCore.ordersPage
    readonly property bool _progress: !!root.pageModel && root.pageModel.isShowOrdersReadyProgress

    StackView.onActivating: root.pageModel.enabled()
    StackView.onDeactivating: root.pageModel.disabled()

    background: Rectangle {
        color: Theme.colorBackgroundSecondary
    }

    PromoImages {
        id: _promo
        objectName: "promoImages"
        width: root.width / 3
        height: root.height
        images: root.pageModel.promoImagesModel.promoImagesToShow
    }

    Column {
        id: _welcome
        objectName: "welcomePanel"
        x: DpiSettings.scaling(8)
        y: DpiSettings.scaling(310)
        // Within the carousel's third, a margin short of the orders.
        width: Math.min(DpiSettings.scaling(380), _promo.width - DpiSettings.scaling(16))
        spacing: DpiSettings.scaling(40)
        visible: !_promo.isVisible

        Image {
            id: _logo
            objectName: "welcomeLogo"
            // Scaled down to the box, never enlarged.
            readonly property bool _wide: implicitWidth > width
            x: (_welcome.width - width) / 2
            width: DpiSettings.scaling(168)
            height: _wide ? implicitHeight * width / implicitWidth : implicitHeight
            visible: root.pageModel.logo !== ""
            source: root.pageModel.logo
            fillMode: _wide ? Image.PreserveAspectFit : Image.Pad
        }

        // One line where it fits; in a narrow window it wraps, and a word
        // wider than the column scales down.
        Label {
            id: _greeting
            objectName: "welcomeLabel"
            width: _welcome.width
            height: _greeting.lineCount > 1 ? _greeting.implicitHeight : DpiSettings.scaling(28)
            text: qsTr("Добро пожаловать!")
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: DpiSettings.scaling(12)
            font.pixelSize: DpiSettings.scaling(24)
            font.weight: 700
            color: Theme.colorTextPrimary
        }
    }

    component OrdersPanel: Rectangle {
        id: panel

        required property string title
        required property bool isReady
        required property var ordersModel
        required property bool showProgress
        property alias gridName: _grid.objectName
        // The width every number of the grid fits into: what the grid shows
        // of its second column, whose cell runs past the grid's right edge.
        // The first column takes the same, so its numbers keep a gap to the
        // next column's and read as numbers of their own.
        readonly property real numberWidth: _grid.width - _grid.cellWidth

        radius: DpiSettings.scaling(12)
        color: Theme.colorBackgroundPrimary

        Rectangle {
            objectName: "titleBar"
            visible: !panel.showProgress
            x: DpiSettings.scaling(24)
            y: DpiSettings.scaling(24)
            width: panel.width - DpiSettings.scaling(48)
            height: DpiSettings.scaling(64)
            radius: DpiSettings.scaling(8)
            color: panel.isReady ? Theme.colorGreen : Theme.colorIconSecondary
        }

        Label {
            objectName: "panelTitle"
            x: panel.showProgress ? DpiSettings.scaling(24) : DpiSettings.scaling(36)
            y: panel.showProgress ? DpiSettings.scaling(24) : DpiSettings.scaling(36)
            width: panel.showProgress && !panel.isReady ? DpiSettings.scaling(157) : implicitWidth
            height: DpiSettings.scaling(40)
            padding: 0
            text: panel.title
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(32)
            font.weight: 600
            color: Theme.colorTextButton
        }

        // Cuts off the orders that fall to a third column, beyond the grid's
        // right edge, instead of letting them spill over the neighbouring
        // panel. It reaches down to the panel's foot: the last ready number
        // stands taller than its cell, and at the foot of a column the grid's
        // own edge would cut through its digits.
        Item {
            width: _grid.x + _grid.width
            height: panel.height
            clip: true

            GridView {
                id: _grid
                x: DpiSettings.scaling(24)
                y: panel.showProgress ? DpiSettings.scaling(88) : DpiSettings.scaling(112)
                width: panel.width - DpiSettings.scaling(48)
                height: panel.height - (panel.showProgress ? DpiSettings.scaling(112) : DpiSettings.scaling(136))
                cellHeight: DpiSettings.scaling(78)
                cellWidth: width / 2 + DpiSettings.scaling(20)
                flow: GridView.FlowTopToBottom
                interactive: false
                model: panel.ordersModel

                // The panel is an inline component: in Qt 6.4 neither its id
                // nor a cast to its type reaches it from a delegate, and a
                // document of its own would add a type to the module.
                delegate: OrderDelegate {
                    id: _order
                    isShowProgress: panel.showProgress // qmllint disable unqualified
                    numberWidth: panel.numberWidth // qmllint disable unqualified
                    isReadyModel: panel.isReady // qmllint disable unqualified
                    isLast: _order.isReadyModel && !!_order.GridView.view
                            && _order.index === _order.GridView.view.model.count - 1
                }
            }
        }
    }

    Row {
        id: _orders
        x: root.width - width
        y: DpiSettings.scaling(8)
        width: root.width * 2 / 3
        height: root.height - DpiSettings.scaling(16)
        spacing: DpiSettings.scaling(8)

        OrdersPanel {
            objectName: "preparingPanel"
            gridName: "preparingOrdersView"
            width: (_orders.width - _orders.spacing) / 2
            height: _orders.height
            title: qsTr("Готовятся")
            isReady: false
            ordersModel: root.pageModel.preparingOrdersModel
            showProgress: root._progress
        }

        OrdersPanel {
            objectName: "readyPanel"
            gridName: "readyOrdersView"
            width: (_orders.width - _orders.spacing) / 2
            height: _orders.height
            title: qsTr("Готовы")
            isReady: true
            ordersModel: root.pageModel.readyOrdersModel
            showProgress: root._progress
        }
    }
}
