import QtQuick
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "CodeEntry"
    when: windowShown
    visible: true
    width: 600
    height: 600

    Component {
        id: otpComponent
        VXOTPInput { maskInterval: 150 }
    }

    Component {
        id: numpadComponent
        Numpad {}
    }

    Component {
        id: counterHost
        Rectangle {
            width: 100
            height: 100
            property alias counter: counter
            VXClickCounter { id: counter; maxClickInterval: 500 }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function cells(otp) {
        const list = []
        for (let i = 0; i < otp.length; ++i)
            list.push(findChild(otp, "cell" + i))
        return list
    }

    function shown(otp) {
        return cells(otp).map(c => c.text).join("|")
    }

    function outlined(otp) {
        return cells(otp).map(c => c.background.border.width > 0 ? "x" : "-").join("")
    }

    function test_newest_character_is_masked_after_the_interval() {
        const otp = createTemporaryObject(otpComponent, testCase)
        compare(outlined(otp), "----")
        otp.addLetter(7)
        compare(otp.password, "7")
        compare(shown(otp), "7|||")
        compare(outlined(otp), "-x--")
        tryCompare(cells(otp)[0], "text", "•", eventPatienceMs)
        compare(otp.model[0].isNew, false)
    }

    function test_next_character_masks_the_previous_at_once() {
        const otp = createTemporaryObject(otpComponent, testCase, { maskInterval: 5000 })
        otp.addLetter("1")
        otp.addLetter("2")
        compare(shown(otp), "•|2||")
        compare(otp.model.filter(e => e.isNew).length, 1)
    }

    function test_complete_code_emits_filled_and_refuses_more() {
        const otp = createTemporaryObject(otpComponent, testCase)
        const filled = createTemporaryObject(spyComponent, testCase, { target: otp, signalName: "filled" })
        for (const d of [1, 2, 3, 4])
            otp.addLetter(d)
        compare(filled.count, 1)
        compare(otp.password, "1234")
        compare(shown(otp), "•|•|•|4")
        compare(outlined(otp), "----")
        otp.addLetter(5)
        compare(otp.password, "1234")
        compare(filled.count, 2)
    }

    function test_pop_and_reset_blank_cells_at_once() {
        const otp = createTemporaryObject(otpComponent, testCase)
        otp.popLetter()
        compare(otp.password, "")
        otp.addLetter(1)
        otp.addLetter(2)
        otp.popLetter()
        compare(otp.password, "1")
        compare(shown(otp), "•|||")
        otp.addLetter(3)
        otp.reset()
        compare(otp.password, "")
        compare(otp.model.length, 0)
        compare(shown(otp), "|||")
        wait(300)
        compare(shown(otp), "|||")
    }

    function test_error_outlines_every_cell() {
        const otp = createTemporaryObject(otpComponent, testCase)
        otp.isError = true
        compare(outlined(otp), "xxxx")
        compare(cells(otp)[2].background.border.color, Qt.color("#ec4d74"))
    }

    function test_numpad_keys_data() {
        return [
            { tag: "seven", key: "key7", signal: "numpadClicked", arg: 7 },
            { tag: "zero", key: "key0", signal: "numpadClicked", arg: 0 },
            { tag: "comma", key: "keyComma", signal: "commaClicked", arg: undefined },
            { tag: "delete", key: "keyDelete", signal: "deleteClicked", arg: undefined }
        ]
    }

    function test_numpad_keys(data) {
        const pad = createTemporaryObject(numpadComponent, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: pad, signalName: data.signal })
        const key = findChild(pad, data.key)
        waitForRendering(pad, eventPatienceMs)
        mouseClick(key, 2, 2)
        compare(spy.count, 1)
        if (data.arg !== undefined) {
            compare(spy.signalArguments[0][0], data.arg)
            compare(typeof spy.signalArguments[0][0], "number")
        }
    }

    function test_numpad_press_look_and_release_outside() {
        const pad = createTemporaryObject(numpadComponent, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: pad, signalName: "numpadClicked" })
        waitForRendering(pad, eventPatienceMs)
        const five = findChild(pad, "key5")
        const zero = findChild(pad, "key0")
        mousePress(five)
        tryCompare(five, "color", Qt.color("#009cf3"), eventPatienceMs)
        mouseMove(five, -40, -40)
        mouseRelease(five, -40, -40)
        compare(spy.count, 0)
        tryCompare(five, "color", Qt.color("#00000000"), eventPatienceMs)
        mousePress(zero)
        compare(zero.color, Qt.color("#00000000"))
        compare(zero.border.color, Qt.color("#009cf3"))
        mouseRelease(zero)
        compare(spy.count, 1)
    }

    function test_numpad_hidden_keys_data() {
        return [
            { tag: "no comma", comma: false, del: true },
            { tag: "no delete", comma: true, del: false },
            { tag: "neither", comma: false, del: false }
        ]
    }

    function test_numpad_hidden_keys(data) {
        const pad = createTemporaryObject(numpadComponent, testCase, { enableComma: data.comma, enableDeleted: data.del })
        const comma = createTemporaryObject(spyComponent, testCase, { target: pad, signalName: "commaClicked" })
        waitForRendering(pad, eventPatienceMs)
        compare(pad.implicitWidth, 240)
        compare(pad.implicitHeight, 328)
        const zero = findChild(pad, "key0")
        compare(zero.x, 64 + 24)
        mouseClick(pad, 32, 3 * (64 + 24) + 32)
        compare(comma.count, data.comma ? 1 : 0)
        compare(findChild(pad, "keyDelete").visible, data.del)
    }

    function test_code_from_numpad_into_cells() {
        const pad = createTemporaryObject(numpadComponent, testCase, { enableComma: false })
        const otp = createTemporaryObject(otpComponent, testCase, { y: 340 })
        pad.numpadClicked.connect(otp.addLetter)
        pad.deleteClicked.connect(otp.popLetter)
        waitForRendering(pad, eventPatienceMs)
        for (const key of ["key1", "key9", "keyDelete", "key0"])
            mouseClick(findChild(pad, key))
        compare(otp.password, "10")
    }

    function test_click_counter_series() {
        const host = createTemporaryObject(counterHost, testCase)
        const counter = host.counter
        const spy = createTemporaryObject(spyComponent, testCase, { target: counter, signalName: "triggered" })
        for (let i = 0; i < 4; ++i)
            mouseClick(host)
        compare(counter.clickCount, 4)
        tryCompare(counter, "clickCount", 0, eventPatienceMs)
        mouseClick(host)
        compare(counter.clickCount, 1)
        for (let i = 0; i < 9; ++i)
            mouseClick(host)
        compare(spy.count, 2)
        compare(counter.clickCount, 0)
    }

    function test_click_counter_each_click_within_the_interval() {
        const host = createTemporaryObject(counterHost, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: host.counter, signalName: "triggered" })
        // Five clicks 600 ms apart: the series lasts longer than one interval,
        // and each gap stays well inside it however busy the machine is.
        host.counter.maxClickInterval = 2000
        for (let i = 0; i < 5; ++i) {
            mouseClick(host)
            if (i < 4)
                wait(600)
        }
        compare(spy.count, 1)
        host.counter.clickCountRequired = 1
        mouseClick(host)
        compare(spy.count, 2)
    }
}
