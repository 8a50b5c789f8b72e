import QtQuick
import QtQuick.Controls
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "SupportDialog"
    when: windowShown
    visible: true
    width: 1280
    height: 776

    Component {
        id: dialogComponent
        SupportDialog {
            backgroundItem: testCase
        }
    }

    SignalSpy {
        id: removeSpy
        signalName: "allStopAndRemove"
    }

    SignalSpy {
        id: askSpy
        signalName: "openRemoveDialogClicked"
    }

    function openDialog(properties) {
        const dialog = createTemporaryObject(dialogComponent, testCase, properties || {})
        removeSpy.target = dialog
        removeSpy.clear()
        askSpy.target = dialog
        askSpy.clear()
        dialog.open()
        tryVerify(() => dialog.opened, eventPatienceMs)
        return dialog
    }

    function part(dialog, name) {
        return findChild(dialog.contentItem, name)
    }

    function test_slides_in_from_the_right_and_out_again() {
        const dialog = openDialog()
        compare(dialog.width, 428)
        compare(dialog.x, testCase.width - 428 - 8)
        mouseClick(part(dialog, "supportBackButton"))
        verify(!dialog.opened)
        tryVerify(() => !dialog.visible, eventPatienceMs)
        dialog.open()
        tryVerify(() => dialog.opened, eventPatienceMs)
        // A press outside closes it as well.
        mouseClick(testCase, 20, 20)
        tryVerify(() => !dialog.visible, eventPatienceMs)
    }

    function test_network_text_lines() {
        const dialog = openDialog({ networkInfo: [] })
        const entry = part(dialog, "networkEntry")
        compare(entry.value, "")
        dialog.networkInfo = [
            { name: "eth0", ip: "192.0.2.10", mask: "255.255.255.0" },
            { name: "wlan0", ip: "198.51.100.7", mask: "255.255.0.0" }
        ]
        compare(entry.value, "eth0: 192.0.2.10, 255.255.255.0\nwlan0: 198.51.100.7, 255.255.0.0\n")
        compare(findChild(entry, "valueLabel").textFormat, Text.PlainText)
    }

    function test_buttons_follow_their_flags() {
        const dialog = openDialog({ visibleRemoveButton: false, visibleExitButton: true })
        verify(!part(dialog, "removeAllButton").visible)
        verify(part(dialog, "exitAppButton").visible)
        const info = part(dialog, "supportInfo")
        const withoutRemove = info.height
        dialog.visibleRemoveButton = true
        verify(part(dialog, "removeAllButton").visible)
        tryVerify(() => info.height < withoutRemove, eventPatienceMs)
    }

    function test_removal_confirmation_counts_down_before_it_accepts() {
        const dialog = openDialog({ visibleRemoveButton: true })
        const widget = dialog.widget
        // The first tick waits until the test lets it run: a loaded machine
        // must not skip past the state checked here.
        widget.tickInterval = 60000
        mouseClick(part(dialog, "removeAllButton"))
        compare(askSpy.count, 1)
        dialog.openAnswerDialog()
        const confirmation = findChild(dialog, "removeConfirmation")
        tryVerify(() => confirmation.opened, eventPatienceMs)
        compare(confirmation.acceptText, "Продолжить (5)")
        verify(!confirmation.enableAccept)
        confirmation.accepted()
        compare(removeSpy.count, 0, "no accept during the countdown")
        const seen = []
        const record = () => seen.push(widget.timerCount)
        widget.timerCountChanged.connect(record)
        widget.tickInterval = 40
        tryVerify(() => seen.length > 0, eventPatienceMs)
        widget.tickInterval = 60000
        compare(seen[0], 4, "one step per tick")
        if (widget.timerCount > 0)
            compare(confirmation.acceptText, "Продолжить (" + widget.timerCount + ")")
        widget.tickInterval = 40

        // Cancelling and reopening counts the full time again.
        confirmation.rejected()
        tryVerify(() => !confirmation.visible, eventPatienceMs)
        compare(widget.timerCount, 5)
        dialog.openAnswerDialog()
        tryVerify(() => confirmation.opened, eventPatienceMs)
        compare(widget.timerCount, 5)
        tryCompare(widget, "timerCount", 0, eventPatienceMs)
        widget.timerCountChanged.disconnect(record)
        compare(confirmation.acceptText, "Продолжить")
        verify(confirmation.enableAccept)
        confirmation.accepted()
        compare(removeSpy.count, 1)
        tryVerify(() => !confirmation.visible, eventPatienceMs)
        compare(widget.timerCount, 5)
        verify(dialog.opened, "the host closes the support dialog")
    }
}
