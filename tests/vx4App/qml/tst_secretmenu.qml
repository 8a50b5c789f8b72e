import QtQuick
import QtQuick.Controls
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "SecretMenuDialog"
    when: windowShown
    visible: true
    width: 1280
    height: 776

    // Stands in for the code check: "2468" is right, "0000" answers as if
    // the check were locked for 30 s.
    QtObject {
        id: fakeGuard
        property int checks: 0
        function check(code) {
            ++checks
            if (code === "0000")
                return ServiceMenuAccess.Locked
            return code === "2468" ? ServiceMenuAccess.Accepted : ServiceMenuAccess.Rejected
        }
        function secondsLocked() { return 30 }
    }

    Component {
        id: dialogComponent
        SecretMenuDialog {
            backgroundItem: testCase
            accessGuard: fakeGuard
        }
    }

    SignalSpy {
        id: saveSpy
        signalName: "saveClicked"
    }

    function openMenu(properties) {
        const dialog = createTemporaryObject(dialogComponent, testCase, properties || {})
        saveSpy.target = dialog
        saveSpy.clear()
        dialog.open()
        tryVerify(() => dialog.opened, eventPatienceMs)
        return dialog
    }

    function part(dialog, name) {
        return findChild(dialog.contentItem, name)
    }

    function type(dialog, digits) {
        const numpad = part(dialog, "secretMenuNumpad")
        for (const digit of digits)
            mouseClick(findChild(numpad, "key" + digit))
    }

    function settle(dialog) {
        const pages = part(dialog, "secretMenuPages")
        tryCompare(pages.contentItem, "contentX", pages.currentIndex * pages.width, eventPatienceMs)
    }

    function test_wrong_code_clears_the_cells_and_says_so() {
        const dialog = openMenu()
        const password = part(dialog, "secretMenuPassword")
        type(dialog, "123")
        compare(password.password, "123")
        type(dialog, "4")
        compare(password.password, "")
        compare(dialog.errorText, "Неправильный пароль")
        verify(part(dialog, "secretMenuError").visible)
        compare(part(dialog, "secretMenuPages").currentIndex, 0)
        // Delete keeps the message, a digit removes it.
        mouseClick(findChild(part(dialog, "secretMenuNumpad"), "keyDelete"))
        compare(dialog.errorText, "Неправильный пароль")
        type(dialog, "7")
        compare(dialog.errorText, "")
        compare(password.password, "7")
    }

    function test_locked_check_says_how_long() {
        const dialog = openMenu()
        type(dialog, "0000")
        compare(dialog.errorText, "Слишком много попыток. Повторите через 30 с")
        compare(part(dialog, "secretMenuPassword").password, "")
    }

    function test_right_code_opens_the_switches_set_from_the_saved_values() {
        const dialog = openMenu({ isFullscreen: false, useVirtualKeyboard: true })
        type(dialog, "2468")
        compare(part(dialog, "secretMenuPages").currentIndex, 1)
        settle(dialog)
        verify(!part(dialog, "fullscreenSwitch").checked)
        verify(part(dialog, "virtualKeyboardSwitch").checked)
        part(dialog, "fullscreenSwitch").toggle()
        part(dialog, "virtualKeyboardSwitch").toggle()
        mouseClick(part(dialog, "secretMenuApply"))
        compare(saveSpy.count, 1)
        compare(saveSpy.signalArguments[0][0], true)
        compare(saveSpy.signalArguments[0][1], false)
        verify(dialog.opened, "the host closes it after saving")
    }

    function test_reopening_starts_on_the_code_with_saved_values() {
        const dialog = openMenu({ isFullscreen: true, useVirtualKeyboard: true })
        type(dialog, "2468")
        settle(dialog)
        part(dialog, "fullscreenSwitch").toggle()
        mouseClick(part(dialog, "secretMenuSettingsCancel"))
        tryVerify(() => !dialog.visible, eventPatienceMs)
        dialog.open()
        tryVerify(() => dialog.opened, eventPatienceMs)
        compare(part(dialog, "secretMenuPages").currentIndex, 0)
        compare(part(dialog, "secretMenuPassword").password, "")
        compare(dialog.errorText, "")
        verify(part(dialog, "fullscreenSwitch").checked)
        compare(saveSpy.count, 0)
    }

    function test_only_escape_closes_it() {
        const dialog = openMenu()
        mouseClick(testCase, 10, 10)
        verify(dialog.opened)
        dialog.contentItem.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        tryVerify(() => !dialog.visible, eventPatienceMs)
    }

    function test_cancel_on_the_code_step_closes() {
        const dialog = openMenu()
        type(dialog, "12")
        mouseClick(part(dialog, "secretMenuPasswordCancel"))
        tryVerify(() => !dialog.visible, eventPatienceMs)
        compare(part(dialog, "secretMenuPassword").password, "")
    }
}
