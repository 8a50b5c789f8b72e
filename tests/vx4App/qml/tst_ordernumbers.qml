import QtQuick
import QtQuick.Controls
import QtTest
import vx4App

// Order numbers of every length the point hands out (up to 10 digits) are
// drawn whole inside their cells, or cut with "…" once they are at the
// smallest size: a number never runs into its neighbour or past the edge of
// its panel, where what is left would read as another order's number.
TestCase {
    id: testCase
    name: "OrderNumbers"
    when: windowShown
    visible: true
    width: 1920
    height: 1080

    // In the window's font, as the window shows them.
    Component {
        id: pageComponent
        OrdersPage {
            font.family: "Onest"
        }
    }

    Component {
        id: hostComponent
        Control {
            font.family: "Onest"
        }
    }

    Component {
        id: delegateComponent
        OrderDelegate {}
    }

    // A label without any fitting: the size a number had before.
    Component {
        id: plainLabelComponent
        Label {
            textFormat: Text.PlainText
        }
    }

    FontMetrics {
        id: metrics
    }

    // `count` numbers of `digits` digits, from the widest digits up: 900…,
    // or 2000000000… for ten digits (an int's range).
    function numbers(digits, count) {
        const first = digits === 10 ? 2000000000 : 9 * Math.pow(10, digits - 1)
        const rows = []
        for (let i = 0; i < count; ++i)
            rows.push({ number: first + i, allItems: 4, readyItems: i % 4 })
        return rows
    }

    function numberLabel(delegate) {
        return findChild(delegate, delegate.isShowProgress ? "orderProgressNumberLabel" : "orderNumberLabel")
    }

    // The pixel size a number had before any fitting.
    function designSize(delegate) {
        return delegate.isShowProgress ? DpiSettings.scaling(42) : delegate.getPixelSize()
    }

    // Where the label's text is painted, in `item`'s coordinates: its advance
    // width where the alignment puts it, and the ink of the digits from the
    // top of the tallest one to the lowest point.
    // The area the grid's pictures are cut to: the grid's own, or that of
    // the nearest item around it that clips.
    function clipArea(view) {
        let item = view
        while (item && !item.clip)
            item = item.parent
        verify(item, view.objectName + ": nothing cuts the columns past the second")
        return item.mapToItem(view, 0, 0, item.width, item.height)
    }

    function paintedBox(label, item) {
        const origin = label.mapToItem(item, 0, 0)
        const x = origin.x + (label.horizontalAlignment === Text.AlignHCenter ? (label.width - label.contentWidth) / 2 : 0)
        metrics.font = Qt.font({ family: label.fontInfo.family, weight: label.font.weight, pixelSize: label.fontInfo.pixelSize })
        const ink = metrics.tightBoundingRect("0123456789")
        return { x: x, y: origin.y + label.baselineOffset + ink.y, width: label.contentWidth, height: ink.height }
    }

    function describe(box) {
        return "(" + box.x.toFixed(1) + ", " + box.y.toFixed(1) + ") " + box.width.toFixed(1) + " × " + box.height.toFixed(1)
    }

    // A number is whole at a smaller size, or cut at the smallest size; it
    // is never wider than the label that holds it.
    function verifyFitted(label, what) {
        verify(label.contentWidth <= label.width + 0.5,
               what + ": text " + label.contentWidth + " wider than its label " + label.width)
        verify(label.fontInfo.pixelSize >= label.minimumPixelSize,
               what + ": " + label.fontInfo.pixelSize + " px is below the smallest size")
        if (label.truncated)
            compare(label.fontInfo.pixelSize, label.minimumPixelSize, what + ": cut before it reached the smallest size")
    }

    // A number that fits keeps its size and width exactly.
    function verifyUnchanged(label, size, what) {
        compare(label.fontInfo.pixelSize, size, what + ": size")
        verify(!label.truncated, what + ": cut")
        const plain = createTemporaryObject(plainLabelComponent, label.parent,
                                            { text: label.text, "font.pixelSize": size, "font.weight": label.font.weight })
        compare(label.contentWidth, plain.implicitWidth, what + ": painted width")
    }

    function test_delegate_fits_its_number_data() {
        return [
            { tag: "3 digits, last ready, at their size", digits: 3, ready: true, last: true, progress: false, width: 167, expect: "unchanged" },
            { tag: "6 digits in preparation, at their size", digits: 6, ready: false, last: false, progress: false, width: 274, expect: "unchanged" },
            { tag: "7 digits, ready, shrink", digits: 7, ready: true, last: false, progress: false, width: 167, expect: "smaller" },
            { tag: "10 digits, last ready, shrink", digits: 10, ready: true, last: true, progress: false, width: 274, expect: "smaller" },
            { tag: "10 digits in preparation, too narrow, cut", digits: 10, ready: false, last: false, progress: false, width: 120, expect: "cut" },
            { tag: "4 digits on a chip, at their size", digits: 4, ready: false, last: false, progress: true, width: 167, expect: "unchanged" },
            { tag: "7 digits on a chip, shrink", digits: 7, ready: true, last: true, progress: true, width: 167, expect: "smaller" },
            { tag: "10 digits on a chip, cut", digits: 10, ready: false, last: false, progress: true, width: 167, expect: "cut" },
            { tag: "3 digits on a chip the cell cuts, shrink", digits: 3, ready: true, last: false, progress: true, width: 90, expect: "smaller" }
        ]
    }

    // The delegate alone, in a cell of a given width.
    function test_delegate_fits_its_number(data) {
        const host = createTemporaryObject(hostComponent, testCase, { width: 600, height: 200 })
        const row = numbers(data.digits, 1)[0]
        const delegate = createTemporaryObject(delegateComponent, host, {
            index: 0, number: row.number, allItems: 4, readyItems: 1, numberWidth: data.width,
            isShowProgress: data.progress, isReadyModel: data.ready, isLast: data.last
        })
        const label = numberLabel(delegate)
        compare(label.text.length, data.digits)
        verifyFitted(label, data.tag)

        // Painted from the cell's left edge up to the width it was given.
        const box = paintedBox(label, delegate)
        verify(box.x >= 0 && box.x + box.width <= data.width + 0.5, "painted at " + describe(box))
        if (data.progress) {
            const chip = findChild(delegate, "orderProgress")
            verify(box.x >= 0 && box.x + box.width <= chip.width, "outside its chip: " + describe(box))
        }

        if (data.expect === "unchanged") {
            verifyUnchanged(label, designSize(delegate), data.tag)
        } else if (data.expect === "smaller") {
            verify(!label.truncated, "cut")
            verify(label.fontInfo.pixelSize < designSize(delegate), "kept " + label.fontInfo.pixelSize + " px")
            verify(label.fontInfo.pixelSize > label.minimumPixelSize, "went down to the smallest size")
        } else {
            verify(label.truncated, "drawn whole at " + label.fontInfo.pixelSize + " px in " + label.width)
        }

        // When the row's number changes to a short one, the same label
        // takes the number's own size again.
        delegate.number = 123
        verify(!label.truncated)
        if (!data.progress || data.width >= 120)
            compare(label.fontInfo.pixelSize, designSize(delegate))
    }

    property real _screenDpi: 0

    function init() {
        _screenDpi = DpiSettings.dpi
    }

    function cleanup() {
        DpiSettings.dpi = _screenDpi
    }

    function test_page_keeps_numbers_in_their_cells_data() {
        const rows = []
        // 1920 × 1080 is a full-screen display, also on a dense screen that
        // scales every size by half again; 1280 × 776 is the window's own
        // size, the least it takes on a screen of 1328 × 840 or more; in
        // 800 × 600 even the smallest size does not hold every number.
        const sizes = [
            { width: 1920, height: 1080, dpi: 0 },
            { width: 1920, height: 1080, dpi: 240 },
            { width: 1280, height: 776, dpi: 0 },
            { width: 800, height: 600, dpi: 0 }
        ]
        for (const size of sizes) {
            for (const progress of [false, true]) {
                for (const digits of [3, 6, 7, 10]) {
                    rows.push({
                        tag: size.width + "×" + size.height + (size.dpi ? " at " + size.dpi + " dpi" : "")
                             + (progress ? " chips, " : " numbers, ") + digits + " digits",
                        width: size.width, height: size.height, dpi: size.dpi, progress: progress, digits: digits
                    })
                }
            }
        }
        return rows
    }

    // Every order in view, in both panels: the text inside its cell (and
    // inside the grid, which cuts what runs past it), no two numbers
    // overlapping or closer than 20 (scaled) side by side, 3-digit numbers
    // as before.
    function test_page_keeps_numbers_in_their_cells(data) {
        if (data.dpi)
            DpiSettings.dpi = data.dpi
        AppCore.ordersPage.isShowOrdersReadyProgress = data.progress
        AppCore.ordersPage.promoImagesModel.promoImagesToShow = []
        const page = createTemporaryObject(pageComponent, testCase, { width: data.width, height: data.height })
        const views = [findChild(page, "preparingOrdersView"), findChild(page, "readyOrdersView")]
        const rowsPerColumn = Math.floor(views[0].height / views[0].cellHeight)
        const fullSize = data.width >= 1280

        // The preparing panel overflows both columns; the ready panel puts its
        // last, largest number in the second column, then at the foot of the
        // first.
        AppCore.ordersPage.preparingOrdersModel.reset(numbers(data.digits, 2 * rowsPerColumn + 2))
        for (const readyCount of [rowsPerColumn + 2, rowsPerColumn]) {
            AppCore.ordersPage.readyOrdersModel.reset(numbers(data.digits, readyCount))
            tryCompare(views[1], "count", readyCount, eventPatienceMs)
            waitForItemPolished(views[0], eventPatienceMs)
            waitForItemPolished(views[1], eventPatienceMs)

            let lastSeen = false
            for (const view of views) {
                const boxes = []
                for (let i = 0; i < view.count; ++i) {
                    const delegate = view.itemAtIndex(i)
                    if (!delegate || delegate.x >= view.width)
                        continue // the third column lies beyond the grid
                    const label = numberLabel(delegate)
                    const what = view.objectName + " #" + i + " " + label.text
                    verify(label.visible, what + ": hidden")
                    compare(label.text.length, data.digits)
                    verifyFitted(label, what)
                    if (fullSize && !data.progress)
                        verify(!label.truncated, what + ": cut at " + label.fontInfo.pixelSize + " px")
                    if (fullSize && data.digits === 3)
                        verifyUnchanged(label, designSize(delegate), what)
                    lastSeen = lastSeen || delegate.isLast

                    const box = paintedBox(label, view)
                    const cellRight = Math.min(delegate.x + view.cellWidth, view.width)
                    verify(box.x >= delegate.x - 0.5 && box.x + box.width <= cellRight + 0.5,
                           what + ": painted at " + describe(box) + ", its cell spans " + delegate.x + " to " + cellRight)
                    verify(box.y >= delegate.y - 0.5, what + ": painted above its cell at " + describe(box))
                    const clip = clipArea(view)
                    verify(box.y + box.height <= clip.y + clip.height + 0.5,
                           what + ": cut at the grid's foot " + (clip.y + clip.height) + ", painted at " + describe(box))
                    boxes.push({ box: box, what: what })
                }
                compare(boxes.length, Math.min(view.count, 2 * rowsPerColumn), view.objectName + ": orders in view")
                for (let a = 0; a < boxes.length; ++a) {
                    for (let b = a + 1; b < boxes.length; ++b) {
                        const p = boxes[a].box
                        const q = boxes[b].box
                        const gap = DpiSettings.scaling(20)
                        const apart = p.x + p.width + gap <= q.x || q.x + q.width + gap <= p.x
                                || p.y + p.height <= q.y || q.y + q.height <= p.y
                        verify(apart, boxes[a].what + " at " + describe(p) + " runs into " + boxes[b].what + " at " + describe(q))
                    }
                }
            }
            verify(lastSeen, "the last ready number is in view")
        }
    }
}
