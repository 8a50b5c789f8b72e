import QtQuick
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "Buttons"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: buttonComponent
        TextButton { text: "Войти" }
    }

    Component {
        id: sizedButtonComponent
        TextButton { size: "l"; height: 52; width: 300; enabledColor: "#123456" }
    }

    Component {
        id: imageButtonComponent
        ImageButton { source: "qrc:/icons/arrow-back-white.svg" }
    }

    Component {
        id: wideImageButtonComponent
        ImageButton { source: "qrc:/icons/arrow-back-white.svg"; width: 100 }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function caption(button) {
        // The caption is the label of the centred content row.
        return button.children[0].children[1]
    }

    // type: [fill, pressed fill, disabled fill, caption, pressed caption, disabled caption, border width]
    function test_type_colours_data() {
        return [
            { tag: "primary", type: "primary", c: ["#009cf3", "#0579ba", "#404040", "#ffffff", "#ffffff", "#717171", 0] },
            { tag: "secondary", type: "secondary", c: ["#64cc64", "#31ac31", "#404040", "#ffffff", "#ffffff", "#717171", 0] },
            { tag: "ghost", type: "ghost", c: ["#252525", "#009cf3", "#ebedf4", "#009cf3", "#009cf3", "#717171", 0] },
            { tag: "stroke", type: "stroke", c: ["#00000000", "#009cf3", "#00000000", "#009cf3", "#ffffff", "#404040", 1] },
            { tag: "clear-white", type: "clear-white", c: ["#00000000", "#00000000", "#00000000", "#9da4ae", "#9da4ae", "#717171", 0] },
            { tag: "clear", type: "clear", c: ["#00000000", "#00000000", "#00000000", "#009cf3", "#0579ba", "#404040", 0] },
            { tag: "attention", type: "attention", c: ["#ec4d74", "#b6002d", "#404040", "#ffffff", "#ffffff", "#717171", 0] },
            { tag: "warning", type: "warning", c: ["#f36e0e", "#c55300", "#404040", "#ffffff", "#ffffff", "#717171", 0] },
            { tag: "attention-stroke", type: "attention-stroke", c: ["#00000000", "#ec4d74", "#404040", "#ec4d74", "#ffffff", "#717171", 1] },
            { tag: "system", type: "system", c: ["#404040", "#404040", "#404040", "#ffffff", "#ffffff", "#717171", 0] },
            { tag: "unknown type falls back to the defaults", type: "nope", c: ["#009cf3", "#0579ba", "#404040", "#ffffff", "#ffffff", "#717171", 0] }
        ]
    }

    function test_type_colours(data) {
        const button = createTemporaryObject(buttonComponent, testCase, { type: data.type })
        const label = caption(button)
        compare(button.color, Qt.color(data.c[0]))
        compare(label.color, Qt.color(data.c[3]))
        compare(button.border.width, data.c[6])

        mousePress(button)
        compare(button.color, Qt.color(data.c[1]))
        compare(label.color, Qt.color(data.c[4]))
        mouseRelease(button)

        button.enabled = false
        compare(button.color, Qt.color(data.c[2]))
        compare(label.color, Qt.color(data.c[5]))
    }

    function test_size_data() {
        return [
            { tag: "l", size: "l", height: 56, icon: 24, pixel: 18, spacing: 12, margin: 24 },
            { tag: "m", size: "m", height: 48, icon: 20, pixel: 16, spacing: 12, margin: 20 },
            { tag: "s", size: "s", height: 40, icon: 18, pixel: 14, spacing: 8, margin: 16 },
            { tag: "xs", size: "xs", height: 32, icon: 16, pixel: 12, spacing: 8, margin: 12 }
        ]
    }

    function test_size(data) {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             { size: data.size, beforeIcon: "qrc:/icons/trash-white.svg" })
        compare(button.height, data.height)
        compare(button.iconSize, data.icon)
        compare(button.pixelSize, data.pixel)
        compare(button.spacing, data.spacing)
        compare(button.margin, data.margin)
        // Natural width: margins, the icon slot, the gap and the caption.
        compare(button.contentWidth, 2 * data.margin + data.icon + data.spacing + caption(button).width)
        compare(button.width, button.contentWidth)
    }

    function test_states_win_over_the_users_values() {
        const button = createTemporaryObject(sizedButtonComponent, testCase)
        compare(button.height, 56)
        compare(button.width, 300)
        compare(button.color, Qt.color("#009cf3"))
        // With no type in force, the user's colour shows.
        button.type = ""
        compare(button.color, Qt.color("#123456"))
        button.type = "primary"
        compare(button.color, Qt.color("#009cf3"))
    }

    function test_empty_icons_take_no_room() {
        const button = createTemporaryObject(buttonComponent, testCase, { size: "m" })
        compare(button.contentWidth, 2 * 20 + caption(button).width)
        button.text = ""
        button.afterIcon = "qrc:/icons/trash-white.svg"
        // The row lays out at the next polish.
        tryCompare(button, "contentWidth", 2 * 20 + 20, eventPatienceMs)
    }

    function test_click_takes_focus_then_emits() {
        const button = createTemporaryObject(buttonComponent, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: button, signalName: "clicked" })
        let focusedAtClick = false
        button.clicked.connect(() => focusedAtClick = button.activeFocus)
        mouseClick(button)
        compare(spy.count, 1)
        verify(focusedAtClick)
        mouseDoubleClickSequence(button)
        compare(spy.count, 3)
    }

    function test_press_dragged_out_and_back() {
        const button = createTemporaryObject(buttonComponent, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: button, signalName: "clicked" })
        mousePress(button, 10, 10)
        compare(button.color, Qt.color("#0579ba"))
        mouseMove(button, button.width + 40, 10)
        compare(button.color, Qt.color("#009cf3"))
        mouseRelease(button, button.width + 40, 10)
        compare(spy.count, 0)

        mousePress(button, 10, 10)
        mouseMove(button, button.width + 40, 10)
        mouseMove(button, 12, 10)
        mouseRelease(button, 12, 10)
        compare(spy.count, 1)
    }

    function test_disabled_button_never_clicks() {
        const button = createTemporaryObject(buttonComponent, testCase, { enabled: false })
        const spy = createTemporaryObject(spyComponent, testCase, { target: button, signalName: "clicked" })
        mouseClick(button)
        compare(spy.count, 0)
        compare(button.border.color, Qt.color("#717171"))
    }

    function test_no_key_clicks() {
        const button = createTemporaryObject(buttonComponent, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: button, signalName: "clicked" })
        button.forceActiveFocus()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Space)
        compare(spy.count, 0)
    }

    function test_image_button_sizes_data() {
        return [
            { tag: "xl", size: "xl", side: 64, image: 24 },
            { tag: "l", size: "l", side: 56, image: 24 },
            { tag: "m gives the picture no size", size: "m", side: 48, image: 0 },
            { tag: "s", size: "s", side: 40, image: 20 },
            { tag: "xs", size: "xs", side: 32, image: 20 },
            { tag: "xxs", size: "xxs", side: 20, image: 20 }
        ]
    }

    function test_image_button_sizes(data) {
        const button = createTemporaryObject(imageButtonComponent, testCase, { size: data.size })
        compare(button.width, data.side)
        compare(button.height, data.side)
        compare(button.imageWidth, data.image)
        compare(button.imageHeight, data.image)
    }

    function test_image_button_size_state_wins_until_it_names_none() {
        const button = createTemporaryObject(wideImageButtonComponent, testCase)
        compare(button.width, 48)
        button.size = ""
        compare(button.width, 100)
    }

    function test_image_button_types_data() {
        return [
            { tag: "default", type: "", rest: "#252525", pressed: "#1d1d1d", tinted: false },
            { tag: "primary-blue", type: "primary-blue", rest: "#009cf3", pressed: "#0579ba", tinted: false },
            { tag: "clear", type: "clear", rest: "#00000000", pressed: "#00000000", tinted: false },
            { tag: "stroke-blue tints the picture", type: "stroke-blue", rest: "#00000000", pressed: "#00000000", tinted: true },
            { tag: "unknown keeps the colours", type: "secondary", rest: "#252525", pressed: "#1d1d1d", tinted: false }
        ]
    }

    function test_image_button_types(data) {
        const button = createTemporaryObject(imageButtonComponent, testCase, { type: data.type, size: "xs" })
        const pressTint = button.children[0].children[1]
        const spy = createTemporaryObject(spyComponent, testCase, { target: button, signalName: "clicked" })
        compare(button.color, Qt.color(data.rest))
        verify(!pressTint.visible)
        mousePress(button)
        compare(button.color, Qt.color(data.pressed))
        compare(pressTint.visible, data.tinted)
        mouseRelease(button)
        compare(spy.count, 1)
        verify(spy.signalArguments[0][0] !== undefined)
    }

    function test_badge_data() {
        return [
            { tag: "zero hides", type: "label", points: 0, visible: false, text: "" },
            { tag: "negative hides", type: "label", points: -3, visible: false, text: "" },
            { tag: "count", type: "label", points: 99, visible: true, text: "99" },
            { tag: "over 99", type: "label", points: 100, visible: true, text: "99+" },
            { tag: "dot", type: "dot", points: 5, visible: true, text: undefined }
        ]
    }

    function test_badge(data) {
        const button = createTemporaryObject(imageButtonComponent, testCase,
                                             { size: "xs", pointsType: data.type, points: data.points })
        const badge = button.children[0].children[2]
        compare(badge.visible, data.visible)
        if (data.visible)
            compare(badge.item.text, data.text)
    }

    function test_disabled_image_button_ignores_presses() {
        const button = createTemporaryObject(imageButtonComponent, testCase, { type: "primary", enabled: false })
        const spy = createTemporaryObject(spyComponent, testCase, { target: button, signalName: "clicked" })
        mouseClick(button)
        compare(spy.count, 0)
        compare(button.color, Qt.color("#404040"))
    }
}
