import QtQuick
import QtQuick.Controls
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "OrdersPage"
    when: windowShown
    visible: true
    width: 1280
    height: 776

    Component {
        id: pageComponent
        OrdersPage {
            width: 1280
            height: 776
        }
    }

    Component {
        id: stackComponent
        StackView {
            width: 1280
            height: 776
        }
    }

    Component {
        id: otherPage
        Page {}
    }

    function orders(numbers, allItems, readyItems) {
        return numbers.map(n => ({ number: n, allItems: allItems, readyItems: readyItems }))
    }

    function init() {
        const page = AppCore.ordersPage
        page.isShowOrdersReadyProgress = false
        page.logo = ""
        page.promoImagesModel.promoImagesToShow = []
        page.preparingOrdersModel.reset([])
        page.readyOrdersModel.reset([])
    }

    function delegateOf(grid, index) {
        return grid.itemAtIndex(index)
    }

    function numberLabel(grid, index) {
        return findChild(delegateOf(grid, index), "orderNumberLabel")
    }

    function test_orders_go_to_their_panels_in_number_mode() {
        AppCore.ordersPage.preparingOrdersModel.reset(orders([101, 102], 2, 0))
        AppCore.ordersPage.readyOrdersModel.reset(orders([201, 202, 203], 1, 1))
        const page = createTemporaryObject(pageComponent, testCase)
        const preparing = findChild(page, "preparingOrdersView")
        const ready = findChild(page, "readyOrdersView")
        compare(preparing.count, 2)
        compare(ready.count, 3)
        compare(numberLabel(preparing, 0).text, "101")
        compare(numberLabel(ready, 2).text, "203")
        verify(!findChild(delegateOf(ready, 0), "orderProgress").visible)

        // The order ready last stands out; the others share one size.
        compare(numberLabel(preparing, 0).font.pixelSize, 48)
        compare(numberLabel(ready, 0).font.pixelSize, 60)
        compare(numberLabel(ready, 1).font.pixelSize, 60)
        compare(numberLabel(ready, 2).font.pixelSize, 84)
        compare(delegateOf(ready, 2).getPixelSize(), 84)
        compare(numberLabel(ready, 0).color, Theme.colorGreen)
        compare(numberLabel(preparing, 0).color, Theme.colorTextSecondary)

        AppCore.ordersPage.readyOrdersModel.remove(2)
        tryCompare(numberLabel(ready, 1).font, "pixelSize", 84, eventPatienceMs)
        AppCore.ordersPage.readyOrdersModel.append({ number: 204, allItems: 1, readyItems: 1 })
        tryCompare(numberLabel(ready, 1).font, "pixelSize", 60, eventPatienceMs)
        tryVerify(() => numberLabel(ready, 2) && numberLabel(ready, 2).font.pixelSize === 84, eventPatienceMs)
    }

    function test_empty_lists_leave_titles_alone() {
        const page = createTemporaryObject(pageComponent, testCase)
        compare(findChild(page, "preparingOrdersView").count, 0)
        compare(findChild(page, "readyOrdersView").count, 0)
        compare(findChild(findChild(page, "preparingPanel"), "panelTitle").text, "Готовятся")
        compare(findChild(findChild(page, "readyPanel"), "panelTitle").text, "Готовы")
    }

    function test_progress_mode_fills_by_ready_share() {
        AppCore.ordersPage.isShowOrdersReadyProgress = true
        AppCore.ordersPage.preparingOrdersModel.reset([
            { number: 7, allItems: 3, readyItems: 1 },
            { number: 8, allItems: 3, readyItems: 3 }
        ])
        AppCore.ordersPage.readyOrdersModel.reset([{ number: 9, allItems: 3, readyItems: 3 }])
        const page = createTemporaryObject(pageComponent, testCase)
        const preparing = findChild(page, "preparingOrdersView")
        const ready = findChild(page, "readyOrdersView")
        const chip = findChild(delegateOf(preparing, 0), "orderProgress")
        verify(chip.visible)
        verify(!numberLabel(preparing, 0).visible)
        compare(findChild(chip, "orderProgressNumberLabel").text, "7")
        // A new chip shows its fill at once, without animating to it.
        fuzzyCompare(findChild(chip, "orderProgressFill").width, 32, 0.01)
        fuzzyCompare(findChild(delegateOf(preparing, 1), "orderProgressFill").width, 96, 0.01)
        compare(findChild(delegateOf(ready, 0), "orderProgressFill").width, 120)

        // A further ready item grows the fill over 150 ms.
        AppCore.ordersPage.preparingOrdersModel.set(0, { number: 7, allItems: 3, readyItems: 2 })
        const fill = findChild(delegateOf(preparing, 0), "orderProgressFill")
        verify(fill.width < 63, "the fill animates")
        tryCompare(fill, "width", 64, eventPatienceMs)
    }

    function test_mode_switch_moves_grids_without_rebuilding() {
        AppCore.ordersPage.preparingOrdersModel.reset(orders([1, 2], 1, 0))
        const page = createTemporaryObject(pageComponent, testCase)
        const preparing = findChild(page, "preparingOrdersView")
        const first = delegateOf(preparing, 0)
        compare(preparing.y, 112)
        compare(preparing.height, 776 - 16 - 136)
        verify(findChild(findChild(page, "preparingPanel"), "titleBar").visible)
        AppCore.ordersPage.isShowOrdersReadyProgress = true
        compare(preparing.y, 88)
        compare(preparing.height, 776 - 16 - 112)
        verify(!findChild(findChild(page, "preparingPanel"), "titleBar").visible)
        compare(delegateOf(preparing, 0), first)
        verify(findChild(first, "orderProgress").visible)
    }

    function test_grid_fills_columns_and_clips_the_overflow() {
        AppCore.ordersPage.preparingOrdersModel.reset(orders([...Array(20).keys()].map(i => 100 + i), 1, 0))
        const page = createTemporaryObject(pageComponent, testCase)
        const grid = findChild(page, "preparingOrdersView")
        // 624 / 78: eight rows per column.
        compare(delegateOf(grid, 7).x, 0)
        compare(delegateOf(grid, 7).y, 7 * 78)
        compare(delegateOf(grid, 8).x, grid.cellWidth)
        compare(delegateOf(grid, 8).y, 0)
        verify(!grid.interactive)
        const third = delegateOf(grid, 16)
        verify(!third || third.x >= grid.width, "the third column lies beyond the grid")
        // and is cut off at the grid's right edge.
        let clipping = grid
        while (clipping && !clipping.clip)
            clipping = clipping.parent
        verify(clipping, "nothing cuts the third column off")
        const cut = clipping.mapToItem(grid, 0, 0, clipping.width, clipping.height)
        compare(cut.x + cut.width, grid.width)
    }

    function test_welcome_panel_stands_in_for_an_empty_carousel() {
        const page = createTemporaryObject(pageComponent, testCase)
        const welcome = findChild(page, "welcomePanel")
        verify(welcome.visible)
        compare(welcome.y, 310)
        // No logo: the greeting stands at the column's top.
        verify(!findChild(page, "welcomeLogo").visible)
        compare(findChild(page, "welcomeLabel").y, 0)
        compare(findChild(page, "welcomeLabel").text, "Добро пожаловать!")

        AppCore.ordersPage.promoImagesModel.promoImagesToShow = [{ url: "", timeout: 5 }]
        verify(!welcome.visible)
        compare(findChild(page, "promoImages").width, 1280 / 3)
        AppCore.ordersPage.promoImagesModel.promoImagesToShow = []
        verify(welcome.visible)
    }

    Component {
        id: sizedPageComponent
        OrdersPage {}
    }

    function test_welcome_text_stays_in_its_column_data() {
        return [
            { tag: "640 px", width: 640 },
            { tag: "800 px", width: 800 },
            { tag: "1920 px", width: 1920 }
        ]
    }

    // The greeting wraps or shrinks inside the carousel's third at every
    // width, short of the orders panel.
    function test_welcome_text_stays_in_its_column(data) {
        const page = createTemporaryObject(sizedPageComponent, testCase, { width: data.width, height: 776 })
        const welcome = findChild(page, "welcomePanel")
        const label = findChild(page, "welcomeLabel")
        const preparing = findChild(page, "preparingPanel")
        verify(welcome.visible)
        const box = label.mapToItem(page, 0, 0, label.width, label.height)
        const panelLeft = preparing.mapToItem(page, 0, 0).x
        verify(box.x >= 0, "left edge " + box.x)
        verify(box.x + box.width <= panelLeft, "right edge " + (box.x + box.width) + " past the panel at " + panelLeft)
        verify(label.contentWidth <= label.width + 0.5, "text " + label.contentWidth + " wider than " + label.width)
        if (label.lineCount > 1)
            verify(label.contentHeight <= label.height + 0.5, "wrapped text " + label.contentHeight + " taller than " + label.height)
        if (data.width === 1920) {
            // Wide enough for the one-line greeting at full size.
            compare(label.lineCount, 1)
            compare(label.width, 380)
            compare(label.height, 28)
        }
    }

    function test_page_tells_its_controller_when_shown_and_hidden() {
        const stack = createTemporaryObject(stackComponent, testCase)
        const page = createTemporaryObject(pageComponent, testCase)
        const enabledBefore = AppCore.ordersPage.enabledCount
        const disabledBefore = AppCore.ordersPage.disabledCount
        stack.push(page, StackView.Immediate)
        compare(AppCore.ordersPage.enabledCount, enabledBefore + 1)
        verify(AppCore.ordersPage.promoImagesModel.active)
        stack.push(otherPage, StackView.Immediate)
        compare(AppCore.ordersPage.disabledCount, disabledBefore + 1)
        verify(!AppCore.ordersPage.promoImagesModel.active)
        stack.pop(StackView.Immediate)
        compare(AppCore.ordersPage.enabledCount, enabledBefore + 2)
    }
}
