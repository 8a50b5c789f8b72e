import QtQuick
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "VirtualKeyboard"
    when: windowShown
    visible: true
    width: 1000
    height: 600

    Component {
        id: keyboardHost
        Item {
            width: 1000
            height: 600
            property alias editor: editor
            property alias keyboard: keyboard
            TextEdit { id: editor; width: 400; height: 40 }
            VXVirtualKeyboard {
                id: keyboard
                y: 300
                textInput: editor
                cursorPosition: editor.cursorPosition
            }
        }
    }

    Component {
        id: numpadHost
        Item {
            width: 600
            height: 600
            property alias editor: editor
            property alias numpad: numpad
            TextEdit { id: editor; width: 400; height: 40 }
            VXVirtualNumpad {
                id: numpad
                y: 200
                textInput: editor
                cursorPosition: editor.cursorPosition
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function letterKey(keyboard, label) {
        const found = []
        const visit = (item) => {
            if (item.text === label && item.objectName === "" && item.icon !== undefined)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                visit(item.children[i])
        }
        visit(keyboard)
        return found[0]
    }

    function make() {
        const host = createTemporaryObject(keyboardHost, testCase)
        waitForRendering(host, eventPatienceMs)
        return host
    }

    function test_sizes() {
        const host = make()
        const kb = host.keyboard
        compare(kb.wrem, 83)
        compare(kb.hrem, 55)
        compare(kb.height, 4 * 55 + 3 * 5)
        tryCompare(findChild(kb, "capsKey"), "width", 107.9, eventPatienceMs)
        compare(findChild(kb, "enterKey").width, 166)
        compare(findChild(kb, "globeKey").width, 83)
    }

    // From each caps state: what a caps press leads to, and what typing leads to.
    function test_caps_table_data() {
        return [
            { tag: "lower case", forever: false, upper: false, label: "й", afterCaps: [false, true], afterTyping: [false, false] },
            { tag: "one-shot", forever: false, upper: true, label: "Й", afterCaps: [false, false], afterTyping: [false, false] },
            { tag: "caps lock", forever: true, upper: false, label: "Й", afterCaps: [false, false], afterTyping: [true, false] },
            { tag: "caps lock with one-shot", forever: true, upper: true, label: "Й", afterCaps: [false, false], afterTyping: [true, false] }
        ]
    }

    function test_caps_table(data) {
        let host = make()
        let kb = host.keyboard
        kb.isForeveUpper = data.forever
        kb.isUpper = data.upper
        verify(letterKey(kb, data.label) !== undefined)

        mousePress(findChild(kb, "capsKey"))
        mouseRelease(findChild(kb, "capsKey"))
        compare([kb.isForeveUpper, kb.isUpper], data.afterCaps)

        host = make()
        kb = host.keyboard
        kb.isForeveUpper = data.forever
        kb.isUpper = data.upper
        mousePress(letterKey(kb, data.label))
        compare(host.editor.text, data.label)
        compare([kb.isForeveUpper, kb.isUpper], data.afterTyping)
    }

    function test_one_shot_capital_then_small_letters() {
        const host = make()
        const kb = host.keyboard
        mouseClick(findChild(kb, "capsKey"))
        compare(findChild(kb, "capsKey").icon, "qrc:/icons/caps-filled-white.svg")
        mouseClick(letterKey(kb, "Й"))
        mouseClick(letterKey(kb, "ц"))
        compare(host.editor.text, "Йц")
    }

    function test_double_click_sets_caps_lock() {
        const host = make()
        const kb = host.keyboard
        const caps = findChild(kb, "capsKey")
        mouseDoubleClickSequence(caps)
        verify(kb.isForeveUpper)
        verify(!kb.isUpper)
        compare(caps.icon, "qrc:/icons/caps-filled-line-white.svg")
        mouseClick(letterKey(kb, "Ф"))
        mouseClick(letterKey(kb, "Ы"))
        compare(host.editor.text, "ФЫ")
        mouseClick(caps)
        verify(!kb.isForeveUpper)
        compare(caps.icon, "qrc:/icons/caps-white.svg")
    }

    function test_disabled_caps_key_does_nothing() {
        const host = make()
        const kb = host.keyboard
        kb.enableCaps = false
        mouseClick(findChild(kb, "capsKey"))
        verify(!kb.isUpper)
    }

    function test_delete_data() {
        return [
            { tag: "at the end", cursor: 3, text: "ab", after: 2 },
            { tag: "in the middle", cursor: 1, text: "bc", after: 0 },
            { tag: "at the start", cursor: 0, text: "abc", after: 0 }
        ]
    }

    function test_delete(data) {
        const host = make()
        host.editor.text = "abc"
        host.editor.cursorPosition = data.cursor
        host.keyboard.pressRemoveKyeboard()
        compare(host.editor.text, data.text)
        compare(host.editor.cursorPosition, data.after)
    }

    function test_keys_insert_at_the_cursor_and_clear_one_shot() {
        const host = make()
        const kb = host.keyboard
        host.editor.text = "ab"
        host.editor.cursorPosition = 1
        kb.isUpper = true
        mousePress(findChild(kb, "spaceKey"))
        verify(!kb.isUpper)
        mousePress(findChild(kb, "commaKey"))
        mousePress(findChild(kb, "stopKey"))
        compare(host.editor.text, "a ,.b")
    }

    function test_delete_repeats_while_held() {
        const host = make()
        const kb = host.keyboard
        host.editor.text = "x".repeat(200)
        host.editor.cursorPosition = 200
        const del = findChild(kb, "deleteKey")
        const repeat = findChild(kb, "deleteRepeat")
        mousePress(del)
        compare(host.editor.text.length, 199)
        tryVerify(() => repeat.running, eventPatienceMs)
        tryVerify(() => host.editor.text.length <= 195, eventPatienceMs)
        mouseRelease(del)
        verify(!repeat.running)
        const left = host.editor.text.length
        wait(150)
        compare(host.editor.text.length, left)
    }

    function test_quick_double_press_on_delete_removes_two() {
        const host = make()
        host.editor.text = "abcd"
        host.editor.cursorPosition = 4
        mouseDoubleClickSequence(findChild(host.keyboard, "deleteKey"))
        compare(host.editor.text, "ab")
    }

    function test_layout_toggle_and_languages() {
        const host = make()
        const kb = host.keyboard
        const toggle = findChild(kb, "layoutKey")
        compare(toggle.text, "?123")
        mousePress(toggle)
        compare(kb.currentKeyboard, "dig")
        compare(toggle.text, "AБВ")
        verify(!findChild(kb, "capsKey").visible)

        const popup = findChild(kb, "languagePopup")
        mousePress(findChild(kb, "globeKey"))
        tryVerify(() => popup.opened, eventPatienceMs)
        compare(popup.width, 150)
        compare(popup.height, 50)
        popup.clicked("en-US")
        verify(!popup.visible)
        compare(kb.currentCode, "en-US")
        compare(kb.currentKeyboard, "dig")
        mousePress(toggle)
        compare(kb.currentKeyboard, "en-US")
        verify(letterKey(kb, "q") !== undefined)
    }

    function test_enter_only_reports() {
        const host = make()
        const spy = createTemporaryObject(spyComponent, testCase, { target: host.keyboard, signalName: "enterClicked" })
        host.editor.text = "abc"
        mousePress(findChild(host.keyboard, "enterKey"))
        compare(spy.count, 1)
        compare(host.editor.text, "abc")
    }

    function test_numpad_types_at_the_press_and_deletes() {
        const host = createTemporaryObject(numpadHost, testCase)
        waitForRendering(host, eventPatienceMs)
        const pad = host.numpad
        compare(pad.children[0].width, 4 * 55 + 3 * 5)
        compare(pad.height, 4 * 55 + 3 * 5)
        host.editor.text = "123"
        host.editor.cursorPosition = 1
        mousePress(letterKey(pad, "-"))
        compare(host.editor.text, "1-23")
        mouseRelease(letterKey(pad, "-"))
        mouseClick(findChild(pad, "spaceKey"))
        compare(host.editor.text, "1- 23")
        host.editor.cursorPosition = 5
        mouseClick(findChild(pad, "deleteKey"))
        compare(host.editor.text, "1- 2")
        compare(host.editor.cursorPosition, 4)
    }

    function test_numpad_delete_repeat_stops_on_release() {
        const host = createTemporaryObject(numpadHost, testCase)
        waitForRendering(host, eventPatienceMs)
        host.editor.text = "1".repeat(100)
        host.editor.cursorPosition = 100
        const del = findChild(host.numpad, "deleteKey")
        mousePress(del)
        tryVerify(() => findChild(host.numpad, "deleteRepeat").running, eventPatienceMs)
        mouseRelease(del)
        verify(!findChild(host.numpad, "deleteRepeat").running)
    }

    Component {
        id: popupComponent
        Item {
            property alias popup: popup
            VXLanguagePopup { id: popup; model: [] }
        }
    }

    function test_language_popup_height_data() {
        return [
            { tag: "empty", count: 0, height: 0, interactive: false },
            { tag: "six", count: 6, height: 150, interactive: false },
            { tag: "seven", count: 7, height: 150, interactive: true }
        ]
    }

    function test_language_popup_height(data) {
        const host = createTemporaryObject(popupComponent, testCase)
        const model = []
        for (let i = 0; i < data.count; ++i)
            model.push({ title: "L" + i, code: "c" + i })
        host.popup.model = model
        host.popup.open()
        tryCompare(host.popup, "height", data.height, eventPatienceMs)
        compare(host.popup.contentItem.interactive, data.interactive)
    }
}
