import QtQuick
import QtQuick.Controls
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "DisplaySetupPage"
    when: windowShown
    visible: true
    width: 1280
    height: 776

    Component {
        id: stackComponent
        StackView {
            width: 1280
            height: 776
        }
    }

    // One countdown second lasts 40 ms here.
    Component {
        id: pageComponent
        DisplaySetupPage {
            tickInterval: 40
        }
    }

    Component {
        id: otherPage
        Page {}
    }

    SignalSpy {
        id: continueSpy
        signalName: "continueRequested"
    }

    function init() {
        UiSettings.fromJson({})
    }

    function visit(configure) {
        const stack = createTemporaryObject(stackComponent, testCase)
        const page = createTemporaryObject(pageComponent, testCase)
        if (configure)
            configure(page)
        continueSpy.target = page
        continueSpy.clear()
        stack.push(page, StackView.Immediate)
        return { stack: stack, page: page }
    }

    function part(page, name) {
        return findChild(page, name)
    }

    function test_nothing_saved_preselects_the_window_screen_and_full_screen() {
        const page = visit().page
        verify(page.setupActive)
        compare(page.selectedScreen.name, Qt.application.screens[0].name)
        verify(part(page, "displayFullscreenSwitch").checked)
        compare(part(page, "monitorPicker").currentIndex, 0)
        const screen = Qt.application.screens[0]
        compare(page.monitorOptions[0].label,
                "Монитор 1 — " + screen.name + " (" + screen.width + " × " + screen.height + ")")
        compare(part(page, "displaySetupCountdown").text, "Автоматический переход через 10 с")
    }

    function test_countdown_hands_over_once_and_never_rests_on_zero() {
        UiSettings.fromJson({ isFullscreen: false })
        const page = visit(p => p.countdownSeconds = 3).page
        compare(page.remainingSeconds, 3)
        tryCompare(continueSpy, "count", 1, eventPatienceMs)
        compare(continueSpy.signalArguments[0][0], Qt.application.screens[0].name)
        compare(continueSpy.signalArguments[0][1], false)
        verify(page.submitting)
        compare(part(page, "displaySetupCountdown").text, "Сохраняем настройки…")
        verify(!part(page, "displaySetupContinue").enabled)
        verify(!part(page, "monitorPicker").enabled)
        verify(!part(page, "displayFullscreenSwitch").enabled)
        mouseClick(part(page, "displaySetupContinue"))
        page.submit()
        wait(200)
        compare(continueSpy.count, 1)
    }

    function test_toggle_restarts_the_count() {
        const page = visit(p => p.countdownSeconds = 5).page
        tryVerify(() => page.remainingSeconds <= 3, eventPatienceMs)
        mouseClick(part(page, "displayFullscreenSwitch"))
        verify(!part(page, "displayFullscreenSwitch").checked)
        compare(page.remainingSeconds, 5)
        tryCompare(continueSpy, "count", 1, eventPatienceMs)
        compare(continueSpy.signalArguments[0][1], false)
    }

    function test_open_list_freezes_the_count() {
        const page = visit(p => p.countdownSeconds = 6).page
        const picker = part(page, "monitorPicker")
        tryVerify(() => page.remainingSeconds <= 4, eventPatienceMs)
        picker.popup.open()
        const frozen = page.remainingSeconds
        wait(200)
        compare(page.remainingSeconds, frozen)
        picker.popup.close()
        tryVerify(() => page.remainingSeconds < frozen, eventPatienceMs)
        // Choosing an entry, the current one included, starts again at 6.
        picker.activated(0)
        compare(page.remainingSeconds, 6)
    }

    function test_failed_save_stops_the_countdown_for_the_visit() {
        const page = visit(p => p.countdownSeconds = 2).page
        tryCompare(continueSpy, "count", 1, eventPatienceMs)
        page.savingFailed("Не удалось сохранить настройки. Попробуйте ещё раз.")
        verify(!page.submitting)
        const error = part(page, "displaySetupError")
        verify(error.visible)
        compare(error.text, "Не удалось сохранить настройки. Попробуйте ещё раз.")
        verify(!part(page, "displaySetupCountdown").visible)
        verify(part(page, "displaySetupContinue").enabled)
        wait(200)
        compare(continueSpy.count, 1)
        // A change resets the count without starting it again.
        mouseClick(part(page, "displayFullscreenSwitch"))
        compare(page.remainingSeconds, 2)
        wait(200)
        compare(page.remainingSeconds, 2)

        // A retry keeps the error in view while it runs.
        mouseClick(part(page, "displaySetupContinue"))
        compare(continueSpy.count, 2)
        verify(error.visible)
        page.savingFailed("Ещё раз нет")
        compare(error.text, "Ещё раз нет")
    }

    function test_host_may_fail_within_the_emission() {
        const page = visit(p => {
            p.countdownSeconds = 1
            p.continueRequested.connect(() => p.savingFailed("нет"))
        }).page
        tryCompare(continueSpy, "count", 1, eventPatienceMs)
        verify(!page.submitting)
        compare(page.errorText, "нет")
    }

    function test_leaving_the_page_stops_everything() {
        const setup = visit(p => p.countdownSeconds = 2)
        setup.stack.push(otherPage, StackView.Immediate)
        verify(!setup.page.setupActive)
        wait(200)
        compare(continueSpy.count, 0)
        setup.page.submit()
        compare(continueSpy.count, 0)
    }

    function test_new_visit_starts_afresh() {
        const setup = visit(p => p.countdownSeconds = 2)
        const page = setup.page
        tryCompare(continueSpy, "count", 1, eventPatienceMs)
        page.savingFailed("нет")
        setup.stack.push(otherPage, StackView.Immediate)
        UiSettings.fromJson({ isFullscreen: false })
        setup.stack.pop(StackView.Immediate)
        verify(page.setupActive)
        compare(page.errorText, "")
        compare(page.remainingSeconds, 2)
        verify(!part(page, "displayFullscreenSwitch").checked)
        tryCompare(continueSpy, "count", 2, eventPatienceMs)
    }

    function test_saved_settings_changing_during_a_visit_leave_the_choice() {
        const page = visit(p => p.countdownSeconds = 50).page
        verify(part(page, "displayFullscreenSwitch").checked)
        UiSettings.fromJson({ isFullscreen: false, screenName: "elsewhere" })
        verify(part(page, "displayFullscreenSwitch").checked)
        compare(page.selectedScreenName, Qt.application.screens[0].name)
    }
}
