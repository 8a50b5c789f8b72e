import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import vx4App

// The queue display's only window: walks authorisation → loading → display
// setup → order queue at every start, places itself as the window settings
// say, and hosts the dialogs that every page can reach.
ApplicationWindow {
    id: root

    readonly property alias pageStack: _stack
    readonly property alias supportDialog: _supportDialog
    readonly property alias secretMenu: _secretMenu
    readonly property alias keyboardDialog: _keyboard

    // Places the window on the chosen screen, centred, then full-screen if
    // asked. Shown normally first: a change of screen alone does not move a
    // window within one virtual desktop.
    function applyWindowSettings() {
        const screens = Application.screens
        if (!screens || screens.length === 0)
            return
        let target = null
        for (let i = 0; i < screens.length && !target; ++i) {
            if (screens[i].name === UiSettings.screenName)
                target = screens[i]
        }
        for (let i = 0; i < screens.length && !target; ++i) {
            if (root.screen && screens[i].name === root.screen.name)
                target = screens[i]
        }
        if (!target)
            target = screens[0]

        root.showNormal()
        root.screen = target
        const w = Math.max(1, Math.min(1280, target.width - 48))
        const h = Math.max(1, Math.min(776, target.height - 64))
        root.width = w
        root.height = h
        root.x = target.virtualX + (target.width - w) / 2
        root.y = target.virtualY + (target.height - h) / 2
        if (UiSettings.isFullscreen)
            root.showFullScreen()
    }

    // The current settings with `changes` laid over them; the settings model
    // is always loaded whole, so no key falls back to its default.
    function _mergedSettings(changes) {
        const merged = {}
        const current = AppCore.settingspage.uiJson
        for (const key in current)
            merged[key] = current[key]
        for (const key in changes)
            merged[key] = changes[key]
        return merged
    }

    function _saveDisplayChoice(screenName, fullscreen) {
        AppCore.settingspage.uiSettings.load(root._mergedSettings({ "screenName": screenName, "isFullscreen": fullscreen }))
        AppCore.settingspage.saveUiSettings(function (err) {
            if (err) {
                _setupPage.savingFailed(err)
                return
            }
            _stack.push(_ordersPage)
        })
    }

    function _saveServiceSettings(fullscreen, virtualKeyboard) {
        AppCore.settingspage.uiSettings.load(root._mergedSettings({ "isFullscreen": fullscreen, "useVirtualKeyboard": virtualKeyboard }))
        AppCore.settingspage.saveUiSettings(function (err) {
            if (err) {
                _secretMenu.errorText = err
                Utils.showErrorDialog(_stack, qsTr("Настройки не сохранены"), err)
                return
            }
            if (!virtualKeyboard)
                _keyboard.close()
            _secretMenu.close()
        })
    }

    function _removeData() {
        AppCore.dispatch("remove_db", {}, function (err) {
            _supportDialog.close()
            _stack.pop(null)
            if (err)
                Utils.showErrorDialog(_stack, qsTr("Не удалось удалить данные"), err)
        })
    }

    function toggleSupport() {
        if (_supportDialog.opened)
            _supportDialog.close()
        else
            _supportDialog.open()
    }

    function _isInside(item, container) {
        for (let it = item; it; it = it.parent) {
            if (it === container)
                return true
        }
        return false
    }

    width: 1280
    height: 776
    visible: true
    title: "VELTRANIX QUEUE V4"
    font.family: "Onest"

    background: Rectangle {
        color: Theme.colorBackgroundSecondary
    }

    Component.onCompleted: {
        UiSettings.fromJson(AppCore.settingspage.uiJson)
        root.applyWindowSettings()
    }

    onActiveFocusItemChanged: {
        const item = root.activeFocusItem
        if (!UiSettings.useVirtualKeyboard || !item)
            return
        if (item === _keyboard.keyboardArea || root._isInside(item, _keyboard.contentItem))
            return
        if (item instanceof TextInput || item instanceof TextArea) {
            _keyboard.textInput = item
            _keyboard.open()
        }
    }

    Connections {
        target: AppCore.settingspage
        function onUiJsonChanged() {
            UiSettings.fromJson(AppCore.settingspage.uiJson)
            root.applyWindowSettings()
        }
    }

    Connections {
        target: AppCore
        function onError(title, message) {
            Utils.showErrorDialog(_stack, title, message)
        }
    }

    StackView {
        id: _stack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: _authPage
    }

    OrdersPage {
        id: _ordersPage
        objectName: "ordersPage"
        visible: false
    }

    AuthPage {
        id: _authPage
        objectName: "domainAuthPage"
        onSigned: {
            if (_stack.currentItem === _authPage)
                _stack.push(_loadingPage)
        }
        onSecretMenuCalled: _secretMenu.open()
    }

    DisplaySetupPage {
        id: _setupPage
        visible: false
        onContinueRequested: (screenName, fullscreen) => root._saveDisplayChoice(screenName, fullscreen)
    }

    LoadingPage {
        id: _loadingPage
        objectName: "initialLoadingPage"
        visible: false
        onDbSynced: {
            if (_stack.currentItem === _loadingPage)
                _stack.push(_setupPage)
        }
        onSupportClicked: _supportDialog.open()
    }

    Shortcut {
        sequence: "*"
        context: Qt.ApplicationShortcut
        onActivated: root.toggleSupport()
    }

    SupportDialog {
        id: _supportDialog
        objectName: "supportDialog"
        y: (root.height - height) / 2
        backgroundItem: root.contentItem
        pointName: AppCore.authPage.pointName
        terminalName: AppCore.authPage.terminalName
        domain: AppCore.authPage.domain
        partner: AppCore.authPage.partner
        email: AppCore.authPage.email
        networkInfo: AppCore.authPage.networkInfo
        supportPhone: AppCore.authPage.supportPhone
        versioName: AppCore.authPage.longVersionString
        visibleRemoveButton: _stack.currentItem !== _authPage
        visibleExitButton: true
        onOpenRemoveDialogClicked: _supportDialog.openAnswerDialog()
        onAllStopAndRemove: root._removeData()
    }

    VXKeyboardDialog {
        id: _keyboard
        objectName: "keyboardDialog"
        backgroundItem: root.contentItem
    }

    Item {
        objectName: "secretMenuHotspot"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: DpiSettings.scaling(64)
        height: DpiSettings.scaling(64)
        z: 100

        VXClickCounter {
            objectName: "secretMenuCounter"
            onTriggered: _secretMenu.open()
        }
    }

    SecretMenuDialog {
        id: _secretMenu
        backgroundItem: root.contentItem
        isFullscreen: UiSettings.isFullscreen
        useVirtualKeyboard: UiSettings.useVirtualKeyboard
        onSaveClicked: (fullscreen, virtualKeyboard) => root._saveServiceSettings(fullscreen, virtualKeyboard)
    }
}
