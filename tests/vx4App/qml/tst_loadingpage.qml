import QtQuick
import QtQuick.Controls
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "LoadingPage"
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
        id: pageComponent
        LoadingPage {}
    }

    Component {
        id: otherPage
        Page {}
    }

    SignalSpy {
        id: syncedSpy
        signalName: "dbSynced"
    }

    SignalSpy {
        id: supportSpy
        signalName: "supportClicked"
    }

    function init() {
        AppCore.qmlEnv.isOnline = true
        AppCore.syncDBService.waitingFirstSync = true
        AppCore.authPage.loadingStatus = ""
    }

    function pushPage() {
        const stack = createTemporaryObject(stackComponent, testCase)
        const page = createTemporaryObject(pageComponent, testCase)
        syncedSpy.target = page
        syncedSpy.clear()
        supportSpy.target = page
        supportSpy.clear()
        stack.push(page, StackView.Immediate)
        return { stack: stack, page: page }
    }

    function test_activation_data() {
        return [
            { tag: "offline goes on at once", online: false, waiting: true, synced: 1 },
            { tag: "first sync already over goes on at once", online: true, waiting: false, synced: 1 },
            { tag: "online and waiting holds", online: true, waiting: true, synced: 0 }
        ]
    }

    function test_activation(data) {
        AppCore.qmlEnv.isOnline = data.online
        AppCore.syncDBService.waitingFirstSync = data.waiting
        pushPage()
        compare(syncedSpy.count, data.synced)
    }

    function test_waiting_ends_with_the_next_finished_sync() {
        const setup = pushPage()
        compare(syncedSpy.count, 0)
        AppCore.syncDBService.finishSync()
        compare(syncedSpy.count, 1)
    }

    function test_finished_sync_under_another_page_does_nothing() {
        const setup = pushPage()
        setup.stack.push(otherPage, StackView.Immediate)
        AppCore.syncDBService.finishSync()
        compare(syncedSpy.count, 0)
    }

    function test_status_line_follows_the_loading_step() {
        const setup = pushPage()
        const label = findChild(setup.page, "loadingStatusLabel")
        compare(label.text, "Пожалуйста ожидайте...")
        AppCore.authPage.loadingStatus = "Обновление заказов"
        compare(label.text, "Пожалуйста ожидайте...Обновление заказов")
    }

    function test_support_button_and_asterisk() {
        const setup = pushPage()
        mouseClick(findChild(setup.page, "loadingSupportButton"))
        compare(supportSpy.count, 1)
        setup.page.forceActiveFocus()
        keyClick(Qt.Key_Asterisk)
        compare(supportSpy.count, 2)
    }
}
