import QtQuick
import QtQuick.Controls
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "TwoScreens"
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

    Component {
        id: setupComponent
        DisplaySetupPage {
            countdownSeconds: 100
        }
    }

    Component {
        id: mainComponent
        Main {}
    }

    SignalSpy {
        id: continueSpy
        signalName: "continueRequested"
    }

    function init() {
        UiSettings.fromJson({})
        AppCore.qmlEnv.domain = ""
        AppCore.settingspage.saveError = ""
        AppCore.settingspage.store({ isFullscreen: false, useVirtualKeyboard: false, screenName: "" })
    }

    function visitSetup(savedName) {
        UiSettings.fromJson({ screenName: savedName })
        const stack = createTemporaryObject(stackComponent, testCase)
        const page = createTemporaryObject(setupComponent, testCase)
        continueSpy.target = page
        continueSpy.clear()
        stack.push(page, StackView.Immediate)
        return page
    }

    function test_the_platform_offers_two_screens() {
        compare(Qt.application.screens.length, 2)
        compare(Qt.application.screens[1].name, "Right")
    }

    function test_monitor_entries() {
        const page = visitSetup("")
        compare(page.monitorOptions.map(o => o.label), [
            "Монитор 1 — Left (1920 × 1080)",
            "Монитор 2 — Right (1280 × 800)"
        ])
        compare(findChild(page, "monitorPicker").count, 2)
    }

    function test_preselection_data() {
        return [
            { tag: "saved screen wins over the window's", saved: "Right", index: 1, sent: "Right" },
            { tag: "nothing saved takes the window's screen", saved: "", index: 0, sent: "Left" },
            { tag: "unknown saved name falls back to the first", saved: "Gone", index: 0, sent: "Left" }
        ]
    }

    function test_preselection(data) {
        const page = visitSetup(data.saved)
        compare(findChild(page, "monitorPicker").currentIndex, data.index)
        page.submit()
        compare(continueSpy.count, 1)
        compare(continueSpy.signalArguments[0][0], data.sent)
    }

    function test_choosing_a_monitor_selects_its_screen() {
        const page = visitSetup("")
        const picker = findChild(page, "monitorPicker")
        picker.currentIndex = 1
        picker.activated(1)
        compare(page.selectedScreenName, "Right")
        compare(picker.currentIndex, 1)
        compare(page.remainingSeconds, 100)
        page.submit()
        compare(continueSpy.signalArguments[0][0], "Right")
    }

    function test_window_moves_to_the_saved_screen_centred() {
        AppCore.settingspage.store({ isFullscreen: false, useVirtualKeyboard: false, screenName: "Right" })
        const main = createTemporaryObject(mainComponent, testCase)
        compare(main.screen.name, "Right")
        // 1280 × 800 leaves 1232 × 736 at (24, 32) on that screen.
        compare(main.width, 1232)
        compare(main.height, 736)
        compare(main.x, 1920 + 24)
        compare(main.y, 32)

        AppCore.settingspage.store({ isFullscreen: false, useVirtualKeyboard: false, screenName: "Left" })
        compare(main.screen.name, "Left")
        compare(main.width, 1280)
        compare(main.height, 776)
        compare(main.x, (1920 - 1280) / 2)
        compare(main.y, (1080 - 776) / 2)
    }

    function test_full_screen_on_the_chosen_screen() {
        AppCore.settingspage.store({ isFullscreen: true, useVirtualKeyboard: false, screenName: "Right" })
        const main = createTemporaryObject(mainComponent, testCase)
        compare(main.screen.name, "Right")
        tryCompare(main, "visibility", Window.FullScreen, eventPatienceMs)
        AppCore.settingspage.store({ isFullscreen: false, useVirtualKeyboard: false, screenName: "Right" })
        tryCompare(main, "visibility", Window.Windowed, eventPatienceMs)
        compare(main.width, 1232)
    }
}
