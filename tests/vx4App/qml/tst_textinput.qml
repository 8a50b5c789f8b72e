import QtQuick
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "TextInput"
    when: windowShown
    visible: true
    width: 600
    height: 400

    Component {
        id: inputComponent
        VXTextInput {}
    }

    Component {
        id: ownLeftItem
        Rectangle { width: 10; height: 10; color: "red" }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function field(input) { return input.textField }
    function errorLine(input) { return input.children[input.children.length - 1] }
    function slot(input, name) {
        const kids = input.textField.children
        for (let i = 0; i < kids.length; ++i)
            if (kids[i].objectName === name)
                return kids[i]
        return null
    }

    function test_any_text_change_clears_the_error_data() {
        return [
            { tag: "typing", change: (input) => { input.textField.forceActiveFocus(); keyClick(Qt.Key_A) } },
            { tag: "writing text", change: (input) => input.text = "other" },
            { tag: "reset", change: (input) => input.reset() },
            { tag: "close", change: (input) => input.close() }
        ]
    }

    function test_any_text_change_clears_the_error(data) {
        const input = createTemporaryObject(inputComponent, testCase, { text: "domain", footerText: "Обязательное поле" })
        input.isError = true
        compare(field(input).background.border.color, Qt.color("#ec4d74"))
        compare(field(input).background.border.width, 1)
        compare(errorLine(input).height, 16)
        data.change(input)
        verify(!input.isError)
        compare(errorLine(input).height, 0)
    }

    function test_error_survives_a_reset_of_an_empty_field() {
        const input = createTemporaryObject(inputComponent, testCase)
        input.isError = true
        input.reset()
        verify(input.isError)
    }

    function test_typing_turns_the_red_border_to_focus_border() {
        const input = createTemporaryObject(inputComponent, testCase)
        field(input).forceActiveFocus()
        input.isError = true
        keyClick(Qt.Key_B)
        compare(input.text, "b")
        compare(field(input).background.border.width, 1)
        compare(field(input).background.border.color, Qt.color("#009cf3"))
    }

    function test_close_empties_and_takes_focus() {
        const input = createTemporaryObject(inputComponent, testCase, { text: "x" })
        field(input).forceActiveFocus()
        input.isError = true
        input.close()
        compare(input.text, "")
        verify(!input.isError)
        verify(!field(input).activeFocus)
        compare(field(input).background.border.width, 0)
    }

    function test_error_line_needs_both_flag_and_text_data() {
        return [
            { tag: "text without error", footer: "Ошибка", error: false, shown: false },
            { tag: "error without text", footer: "", error: true, shown: false },
            { tag: "both", footer: "Ошибка", error: true, shown: true }
        ]
    }

    function test_error_line_needs_both_flag_and_text(data) {
        const input = createTemporaryObject(inputComponent, testCase, { footerText: data.footer })
        input.isError = data.error
        const line = errorLine(input)
        compare(line.visible && line.height > 0, data.shown)
    }

    function test_blank_header_collapses() {
        const input = createTemporaryObject(inputComponent, testCase, { headerText: "   " })
        compare(input.headerLabel.height, 0)
        tryCompare(field(input), "y", 0, eventPatienceMs)
        input.headerText = "Домен"
        compare(input.headerLabel.height, 24)
        tryCompare(field(input), "y", 24 + 4, eventPatienceMs)
    }

    function test_is_empty_ignores_spaces() {
        const input = createTemporaryObject(inputComponent, testCase, { text: "   " })
        verify(input.isEmpty)
        input.text = " a "
        verify(!input.isEmpty)
    }

    function test_slots_and_paddings_data() {
        return [
            { tag: "nothing", props: {}, left: 12, right: 12, leftItem: false, rightIsText: false },
            { tag: "before icon", props: { beforeIcon: "qrc:/icons/home-gray.svg" }, left: 48, right: 12, leftItem: true, rightIsText: false },
            { tag: "after icon", props: { afterIcon: "qrc:/icons/exit-white.svg" }, left: 12, right: 48, leftItem: false, rightIsText: false },
            { tag: "after text wins over the icon", props: { afterIcon: "qrc:/icons/exit-white.svg", afterText: "₽" }, left: 12, right: 48, leftItem: false, rightIsText: true },
            { tag: "own left item without icon", props: { beforeComponent: ownLeftItem }, left: 12, right: 12, leftItem: true, rightIsText: false }
        ]
    }

    function test_slots_and_paddings(data) {
        const props = Object.assign({}, data.props)
        if (props.beforeComponent)
            props.beforeComponent = ownLeftItem
        const input = createTemporaryObject(inputComponent, testCase, props)
        compare(field(input).leftPadding, data.left)
        compare(field(input).rightPadding, data.right)
        compare(slot(input, "beforeSlot").item !== null, data.leftItem)
        compare(slot(input, "afterSlot").item.text !== undefined, data.rightIsText)
    }

    function test_icon_clicks() {
        const input = createTemporaryObject(inputComponent, testCase,
                                            { beforeIcon: "qrc:/icons/home-gray.svg", afterIcon: "qrc:/icons/exit-white.svg" })
        const before = createTemporaryObject(spyComponent, testCase, { target: input, signalName: "beforeIconClicked" })
        const after = createTemporaryObject(spyComponent, testCase, { target: input, signalName: "afterIconClicked" })
        const field = input.textField
        mouseClick(field, 12 + 10, field.height / 2)
        compare(before.count, 1)
        mouseClick(field, input.width - 12 - 10, field.height / 2)
        compare(after.count, 1)
    }

    function test_editing_finished_is_passed_on() {
        const input = createTemporaryObject(inputComponent, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: input, signalName: "editingFinished" })
        field(input).forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(spy.count, 1)
    }

    Component {
        id: cursorComponent
        VXCursor { cursorVisible: false }
    }

    function test_cursor_blinks_only_while_shown() {
        const cursor = createTemporaryObject(cursorComponent, testCase)
        compare(cursor.width, 1)
        compare(cursor.height, 12)
        verify(!cursor.visible)
        cursor.cursorVisible = true
        verify(cursor.visible)
        tryCompare(cursor, "visible", false, eventPatienceMs)
        tryCompare(cursor, "visible", true, eventPatienceMs)
        cursor.cursorVisible = false
        verify(!cursor.visible)
        wait(700)
        verify(!cursor.visible)
        cursor.isError = true
        compare(cursor.color, Qt.color("#ec4d74"))
    }
}
