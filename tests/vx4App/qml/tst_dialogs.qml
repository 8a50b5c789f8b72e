import QtQuick
import QtQuick.Controls
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "Dialogs"
    when: windowShown
    visible: true
    width: 1000
    height: 800

    Component {
        id: statusComponent
        StatusDialog {}
    }

    Component {
        id: footerHost
        Item {
            width: 400
            height: 200
            property alias footer: footer
            DialogFooter { id: footer }
        }
    }

    Component {
        id: keyboardDialogHost
        Item {
            width: 1000
            height: 800
            property alias field: field
            property alias secret: secret
            property alias dialog: dialog
            TextField { id: field; text: "cafe" }
            TextField { id: secret; y: 60; text: "1234"; echoMode: TextInput.Password }
            VXKeyboardDialog { id: dialog; backgroundItem: testCase }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function test_status_dialog_never_closes_itself() {
        const dialog = createTemporaryObject(statusComponent, testCase, { text: "Заголовок", body: "Текст" })
        const accepted = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "accepted" })
        const rejected = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "rejected" })
        dialog.open()
        tryVerify(() => dialog.opened, eventPatienceMs)
        compare(dialog.width, 384)
        compare(dialog.x, testCase.width / 2 - 384 / 2)
        keyClick(Qt.Key_Escape)
        mouseClick(testCase, 5, 5)
        verify(dialog.visible)
        compare(accepted.count + rejected.count, 0)

        const footer = findChild(dialog.contentItem, "dialogFooter")
        mouseClick(findChild(footer, "acceptButton"))
        compare(accepted.count, 1)
        mouseClick(findChild(footer, "rejectButton"))
        compare(rejected.count, 1)
        verify(dialog.visible)
        dialog.close()
    }

    function test_status_dialog_show_defaults_to_error() {
        const dialog = createTemporaryObject(statusComponent, testCase)
        compare(findChild(dialog.contentItem, "statusPicture").source, "qrc:/icons/attention-green.svg")
        dialog.show("Ошибка", "<b>not bold</b>")
        verify(dialog.isError)
        compare(findChild(dialog.contentItem, "statusPicture").source, "qrc:/icons/attention-red.svg")
        compare(findChild(dialog.contentItem, "bodyLabel").textFormat, Text.PlainText)
        compare(findChild(dialog.contentItem, "titleLabel").textFormat, Text.PlainText)
        dialog.close()
        dialog.show("Готово", "", false)
        verify(!dialog.isError)
        dialog.close()
    }

    function test_status_dialog_accept_disabled_and_footer_hidden() {
        const dialog = createTemporaryObject(statusComponent, testCase, { text: "t", enableAccept: false, visibleCancel: false })
        const accepted = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "accepted" })
        dialog.open()
        tryVerify(() => dialog.opened, eventPatienceMs)
        const footer = findChild(dialog.contentItem, "dialogFooter")
        const accept = findChild(footer, "acceptButton")
        verify(!findChild(footer, "rejectButton").visible)
        compare(accept.width, footer.width - 48)
        mouseClick(accept)
        compare(accepted.count, 0)
        tryVerify(() => dialog.height > 72, eventPatienceMs)
        const withFooter = dialog.height
        dialog.visibleFooter = false
        tryCompare(dialog, "height", withFooter - 72, eventPatienceMs)
        dialog.close()
    }

    function test_footer_accept_width_data() {
        return [
            { tag: "reject shown, full width asked", reject: true, full: true, wide: false },
            { tag: "reject hidden, full width refused", reject: false, full: false, wide: false },
            { tag: "reject hidden by default", reject: false, full: undefined, wide: true }
        ]
    }

    function test_footer_accept_width(data) {
        const host = createTemporaryObject(footerHost, testCase)
        const footer = host.footer
        footer.visibleReject = data.reject
        if (data.full !== undefined)
            footer.fullWidthAccept = data.full
        const accept = findChild(footer, "acceptButton")
        compare(footer.y, 200 - 72)
        if (data.wide) {
            compare(accept.width, 400 - 48)
        } else {
            compare(accept.width, accept.contentWidth)
            compare(accept.x, 400 - accept.width - 24)
        }
    }

    function open(host, item) {
        host.dialog.textInput = item
        host.dialog.open()
        tryVerify(() => host.dialog.opened, eventPatienceMs)
        waitForRendering(host, eventPatienceMs)
    }

    function test_hints_choose_numpad_or_keyboard_data() {
        return [
            { tag: "no hints", hints: Qt.ImhNone, numpad: false, caps: true, lock: false },
            { tag: "digits only", hints: Qt.ImhDigitsOnly, numpad: true, caps: true, lock: false },
            { tag: "digits and more", hints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText, numpad: false, caps: true, lock: false },
            { tag: "upper case only", hints: Qt.ImhUppercaseOnly, numpad: false, caps: false, lock: true },
            { tag: "lower case only", hints: Qt.ImhLowercaseOnly, numpad: false, caps: false, lock: false },
            { tag: "upper and lower", hints: Qt.ImhUppercaseOnly | Qt.ImhLowercaseOnly, numpad: false, caps: true, lock: false }
        ]
    }

    function test_hints_choose_numpad_or_keyboard(data) {
        const host = createTemporaryObject(keyboardDialogHost, testCase)
        const keyboard = findChild(host.dialog.contentItem, "virtualKeyboard")
        const numpad = findChild(host.dialog.contentItem, "virtualNumpad")
        host.field.inputMethodHints = data.hints
        open(host, host.field)
        compare(numpad.visible, data.numpad)
        compare(keyboard.visible, !data.numpad)
        compare(keyboard.enableCaps, data.caps)
        compare(keyboard.isForeveUpper, data.lock)
        host.dialog.close()
    }

    function test_before_any_field_the_keyboard_shows() {
        const host = createTemporaryObject(keyboardDialogHost, testCase)
        const keyboard = findChild(host.dialog.contentItem, "virtualKeyboard")
        verify(!findChild(host.dialog.contentItem, "virtualNumpad").visible)
        verify(keyboard.enableCaps)
        verify(!keyboard.isForeveUpper)
    }

    function test_enter_writes_back_and_closes() {
        const host = createTemporaryObject(keyboardDialogHost, testCase)
        host.field.forceActiveFocus()
        open(host, host.field)
        const area = host.dialog.keyboardArea
        compare(area.text, "cafe")
        compare(area.cursorPosition, 4)
        verify(area.cursorVisible)
        const keyboard = findChild(host.dialog.contentItem, "virtualKeyboard")
        keyboard.pressKeyboard("-1")
        mousePress(findChild(keyboard, "enterKey"))
        tryVerify(() => !host.dialog.visible, eventPatienceMs)
        compare(host.field.text, "cafe-1")
        verify(!host.field.focus)
    }

    function test_closing_without_enter_keeps_the_field_data() {
        return [{ tag: "close area" }, { tag: "hide icon" }, { tag: "escape" }]
    }

    function test_closing_without_enter_keeps_the_field(data) {
        const host = createTemporaryObject(keyboardDialogHost, testCase)
        host.field.forceActiveFocus()
        open(host, host.field)
        const keyboard = findChild(host.dialog.contentItem, "virtualKeyboard")
        keyboard.pressKeyboard("zzz")
        if (data.tag === "close area") {
            mouseClick(findChild(host.dialog.contentItem, "closeArea"), 10, 10)
        } else if (data.tag === "hide icon") {
            mouseClick(findChild(host.dialog.contentItem, "hideKeyboard"))
        } else {
            host.dialog.keyboardArea.forceActiveFocus()
            keyClick(Qt.Key_Escape)
        }
        tryVerify(() => !host.dialog.visible, eventPatienceMs)
        compare(host.field.text, "cafe")
        if (data.tag !== "escape")
            verify(!host.field.focus)
    }

    function test_password_field_is_never_shown_in_clear() {
        const host = createTemporaryObject(keyboardDialogHost, testCase)
        open(host, host.secret)
        const area = host.dialog.keyboardArea
        verify(!findChild(host.dialog.contentItem, "keyboardEditor").visible)
        compare(area.echoMode, TextInput.Password)
        compare(area.text, "1234")
        verify(area.displayText.indexOf("1234") === -1)
        const keyboard = findChild(host.dialog.contentItem, "virtualKeyboard")
        keyboard.pressKeyboard("5")
        mousePress(findChild(keyboard, "enterKey"))
        tryVerify(() => !host.dialog.visible, eventPatienceMs)
        compare(host.secret.text, "12345")
        compare(area.text, "")

        // An ordinary field afterwards gets the text area again.
        open(host, host.field)
        verify(findChild(host.dialog.contentItem, "keyboardEditor").visible)
        compare(host.dialog.keyboardArea.text, "cafe")
        host.dialog.close()
    }
}
