import QtQuick
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "SmallControls"
    when: windowShown
    visible: true
    width: 600
    height: 600

    Component { id: switchComponent; VXSwitch {} }
    Component { id: radioComponent; VXRadioButton { width: 200; height: 30; padding: 0; text: "Русский" } }
    Component { id: areaComponent; VXTextArea {} }
    Component { id: waiterComponent; VXWaiter {} }
    Component { id: dividerComponent; VXDivider { width: 100; height: 9 } }
    Component { id: titleValueComponent; VXTitleValueText { title: ""; value: "a\nb" } }
    Component { id: spyComponent; SignalSpy {} }

    function test_switch_flips_and_moves_its_knob() {
        const control = createTemporaryObject(switchComponent, testCase, { text: "" })
        compare(control.implicitWidth, control.leftPadding + control.rightPadding + 56)
        const knob = findChild(control.indicator, "knob")
        compare(knob.x, 2)
        compare(control.indicator.color, Qt.color("#9da4ae"))
        const toggled = createTemporaryObject(spyComponent, testCase, { target: control, signalName: "toggled" })
        mouseClick(control)
        verify(control.checked)
        compare(toggled.count, 1)
        compare(control.indicator.color, Qt.color("#64cc64"))
        tryCompare(knob, "x", 44 - 20 - 2, eventPatienceMs)
    }

    function test_radio_click_reports_only() {
        const radio = createTemporaryObject(radioComponent, testCase)
        const clicked = createTemporaryObject(spyComponent, testCase, { target: radio, signalName: "clicked" })
        mouseClick(radio)
        compare(clicked.count, 1)
        verify(!radio.checked)
        compare(radio.indicator.x, radio.width - 18)
        compare(radio.indicator.border.color, Qt.color("#9da4ae"))
        verify(!findChild(radio.indicator, "dot").visible)
        radio.checked = true
        compare(radio.indicator.border.color, Qt.color("#64cc64"))
        verify(findChild(radio.indicator, "dot").visible)
        radio.mirror = true
        compare(radio.indicator.x, 0)
        compare(radio.contentItem.leftPadding, 18 + radio.spacing)
    }

    function test_text_area_header_and_clearing() {
        const area = createTemporaryObject(areaComponent, testCase, { headerText: "  " })
        compare(area.headerLabel.height, 0)
        tryCompare(area, "height", 232, eventPatienceMs)
        area.headerText = "Комментарий"
        tryCompare(area, "height", 232 + 24, eventPatienceMs)
        area.text = "abc"
        compare(area.textArea.text, "abc")
        area.clearArea()
        compare(area.text, "")
        area.clearArea()
        compare(area.text, "")
    }

    function test_waiter_turns_only_while_visible() {
        const waiter = createTemporaryObject(waiterComponent, testCase)
        tryVerify(() => waiter.angle > 0, eventPatienceMs)
        waiter.visible = false
        const stopped = waiter.angle
        wait(100)
        compare(waiter.angle, stopped)
        waiter.visible = true
        verify(waiter.angle < stopped || waiter.angle < 60)
    }

    function test_divider_draws_one_pixel_in_the_middle() {
        const divider = createTemporaryObject(dividerComponent, testCase)
        const line = divider.children[0]
        compare(line.height, 1)
        compare(line.y, 4)
        compare(line.width, 100)
    }

    function test_title_value_text() {
        const tv = createTemporaryObject(titleValueComponent, testCase)
        compare(tv.children[0].text, ":")
        compare(tv.children[1].lineCount, 2)
    }
}
