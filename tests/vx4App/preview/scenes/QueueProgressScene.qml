import QtQuick
import QtQuick.Controls.Basic
import vx4App

// The order queue with 20 orders in the progress mode, with the welcome
// panel standing in for an empty carousel.
ApplicationWindow {
    width: 1920
    height: 1080
    visible: true
    font.family: "Onest"

    OrdersPage {
        anchors.fill: parent
    }

    Component.onCompleted: {
        const page = AppCore.ordersPage
        page.isShowOrdersReadyProgress = true
        page.logo = "qrc:/icons/logo/vx-logo-text-dark.svg"
        const preparing = []
        for (let i = 0; i < 12; ++i)
            preparing.push({ number: 112 + i, allItems: 4, readyItems: i % 5 === 4 ? 4 : i % 4 })
        const ready = []
        for (let i = 0; i < 8; ++i)
            ready.push({ number: 104 + i, allItems: 2, readyItems: 2 })
        page.preparingOrdersModel.reset(preparing)
        page.readyOrdersModel.reset(ready)
    }
}
