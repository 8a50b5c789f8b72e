import QtQuick
import QtQuick.Controls
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown
    visible: true
    width: 200
    height: 200

    Component {
        id: mainComponent
        Main {}
    }

    function init() {
        AppCore.holdResults = false
        AppCore.qmlEnv.isOnline = true
        AppCore.qmlEnv.domain = ""
        AppCore.syncDBService.waitingFirstSync = true
        AppCore.setResult("auth_domain", [])
        AppCore.setResult("remove_db", [false])
        AppCore.settingspage.saveError = ""
        AppCore.settingspage.store({ isFullscreen: false, useVirtualKeyboard: false, screenName: "" })
    }

    function page(main, name) {
        return findChild(main.contentItem, name)
    }

    function settle(main) {
        tryVerify(() => !main.pageStack.busy, eventPatienceMs)
    }

    function startSignedIn() {
        AppCore.qmlEnv.domain = "cafe"
        const main = createTemporaryObject(mainComponent, testCase)
        tryCompare(main.pageStack, "currentItem", page(main, "initialLoadingPage"), eventPatienceMs)
        settle(main)
        return main
    }

    function reachSetup() {
        const main = startSignedIn()
        AppCore.syncDBService.finishSync()
        tryCompare(main.pageStack, "currentItem", page(main, "displaySetupPage"), eventPatienceMs)
        settle(main)
        return main
    }

    function test_stored_domain_walks_to_the_queue() {
        const main = startSignedIn()
        compare(AppCore.dispatched()[AppCore.dispatched().length - 1], "auth_domain")
        // Online and waiting: the loading page holds until a sync finishes.
        wait(100)
        compare(main.pageStack.currentItem, page(main, "initialLoadingPage"))
        AppCore.syncDBService.finishSync()
        tryCompare(main.pageStack, "currentItem", page(main, "displaySetupPage"), eventPatienceMs)
        settle(main)

        const setup = page(main, "displaySetupPage")
        verify(setup.setupActive)
        setup.submit()
        tryCompare(main.pageStack, "currentItem", page(main, "ordersPage"), eventPatienceMs)
        compare(main.pageStack.depth, 4)
        compare(AppCore.settingspage.uiJson.screenName, Qt.application.screens[0].name)
        compare(AppCore.settingspage.uiJson.isFullscreen, false)
        // The merged object keeps the keys it did not change.
        compare(AppCore.settingspage.uiJson.useVirtualKeyboard, false)
        verify(!setup.setupActive)
    }

    function test_offline_skips_the_loading_wait() {
        AppCore.qmlEnv.isOnline = false
        AppCore.qmlEnv.domain = "cafe"
        const main = createTemporaryObject(mainComponent, testCase)
        tryCompare(main.pageStack, "currentItem", page(main, "displaySetupPage"), eventPatienceMs)
        compare(main.pageStack.depth, 3)
    }

    function test_late_signals_push_nothing() {
        const main = reachSetup()
        page(main, "domainAuthPage").signed()
        page(main, "initialLoadingPage").dbSynced()
        AppCore.syncDBService.finishSync()
        settle(main)
        compare(main.pageStack.depth, 3)
        compare(main.pageStack.currentItem, page(main, "displaySetupPage"))
    }

    function test_failed_save_stays_on_the_setup_page() {
        const main = reachSetup()
        AppCore.settingspage.saveError = "Не удалось сохранить настройки. Попробуйте ещё раз."
        const setup = page(main, "displaySetupPage")
        setup.submit()
        compare(setup.errorText, "Не удалось сохранить настройки. Попробуйте ещё раз.")
        verify(!setup.submitting)
        compare(main.pageStack.currentItem, setup)
    }

    function test_data_removal_returns_to_the_authorisation_page() {
        const main = reachSetup()
        const dialog = main.supportDialog
        dialog.open()
        tryVerify(() => dialog.opened, eventPatienceMs)
        verify(dialog.visibleRemoveButton)
        dialog.allStopAndRemove()
        compare(AppCore.dispatched()[AppCore.dispatched().length - 1], "remove_db")
        tryCompare(main.pageStack, "depth", 1, eventPatienceMs)
        compare(main.pageStack.currentItem, page(main, "domainAuthPage"))
        tryVerify(() => !dialog.visible, eventPatienceMs)
        verify(!dialog.visibleRemoveButton)
    }

    function test_failed_removal_still_returns_and_reports() {
        AppCore.setResult("remove_db", ["Нет доступа к базе", "описание"])
        const main = reachSetup()
        main.supportDialog.allStopAndRemove()
        tryCompare(main.pageStack, "depth", 1, eventPatienceMs)
        tryVerify(() => findChild(main.pageStack, "titleLabel") !== null, eventPatienceMs)
        compare(findChild(main.pageStack, "bodyLabel").text, "Нет доступа к базе")
    }

    function test_core_errors_open_dialogs() {
        const main = createTemporaryObject(mainComponent, testCase)
        AppCore.raiseError("Ошибка печати", "Принтер не отвечает")
        const title = findChild(main.pageStack, "titleLabel")
        verify(title)
        compare(title.text, "Ошибка печати")
        compare(findChild(main.pageStack, "bodyLabel").text, "Принтер не отвечает")
    }

    function test_support_toggles_with_the_asterisk() {
        const main = createTemporaryObject(mainComponent, testCase)
        const dialog = main.supportDialog
        verify(!dialog.visibleRemoveButton, "no data removal from the authorisation page")
        main.toggleSupport()
        // A second press while it slides in leaves it opening.
        main.toggleSupport()
        tryVerify(() => dialog.opened, eventPatienceMs)
        main.toggleSupport()
        tryVerify(() => !dialog.visible, eventPatienceMs)
        page(main, "initialLoadingPage").supportClicked()
        tryVerify(() => dialog.opened, eventPatienceMs)
    }

    function test_hotspot_opens_the_service_menu_and_saving_applies() {
        AppCore.settingspage.store({ isFullscreen: false, useVirtualKeyboard: true, screenName: "" })
        const main = createTemporaryObject(mainComponent, testCase)
        const hotspot = page(main, "secretMenuHotspot")
        compare(hotspot.x, 0)
        tryVerify(() => hotspot.y === main.contentItem.height - 64, eventPatienceMs)
        for (let i = 0; i < 5; ++i)
            mouseClick(hotspot)
        const menu = main.secretMenu
        tryVerify(() => menu.opened, eventPatienceMs)
        verify(!menu.isFullscreen)
        verify(menu.useVirtualKeyboard)

        main.keyboardDialog.open()
        menu.saveClicked(false, false)
        verify(!UiSettings.useVirtualKeyboard)
        compare(AppCore.settingspage.uiJson.useVirtualKeyboard, false)
        tryVerify(() => !menu.visible, eventPatienceMs)
        tryVerify(() => !main.keyboardDialog.visible, eventPatienceMs)
    }

    function test_failed_service_save_keeps_the_menu_open() {
        const main = createTemporaryObject(mainComponent, testCase)
        const menu = main.secretMenu
        page(main, "domainAuthPage").secretMenuCalled()
        tryVerify(() => menu.opened, eventPatienceMs)
        AppCore.settingspage.saveError = "Диск только для чтения"
        menu.saveClicked(true, true)
        compare(menu.errorText, "Диск только для чтения")
        verify(menu.opened)
        const title = findChild(main.pageStack, "titleLabel")
        verify(title)
        compare(title.text, "Настройки не сохранены")
    }

    function test_focused_field_opens_the_keyboard_only_when_enabled() {
        const main = createTemporaryObject(mainComponent, testCase)
        const field = findChild(page(main, "domainAuthPage"), "domainInput").textField
        field.forceActiveFocus()
        verify(!main.keyboardDialog.visible)
        field.focus = false
        AppCore.settingspage.store({ isFullscreen: false, useVirtualKeyboard: true, screenName: "" })
        field.forceActiveFocus()
        tryVerify(() => main.keyboardDialog.opened, eventPatienceMs)
        compare(main.keyboardDialog.textInput, field)
        main.keyboardDialog.keyboardArea.forceActiveFocus()
        compare(main.keyboardDialog.textInput, field)
    }

    function test_window_is_centred_on_its_screen() {
        const main = createTemporaryObject(mainComponent, testCase)
        const screen = Qt.application.screens[0]
        const w = Math.max(1, Math.min(1280, screen.width - 48))
        const h = Math.max(1, Math.min(776, screen.height - 64))
        compare(main.width, w)
        compare(main.height, h)
        compare(main.x, screen.virtualX + (screen.width - w) / 2)
        compare(main.y, screen.virtualY + (screen.height - h) / 2)
        compare(main.visibility, Window.Windowed)
    }
}
