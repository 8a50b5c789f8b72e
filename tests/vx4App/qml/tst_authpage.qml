import QtQuick
import QtQuick.Controls
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "AuthPage"
    when: windowShown
    visible: true
    width: 1280
    height: 776

    Component {
        id: pageComponent
        AuthPage {
            width: 1280
            height: 776
        }
    }

    SignalSpy {
        id: signedSpy
        signalName: "signed"
    }

    SignalSpy {
        id: secretSpy
        signalName: "secretMenuCalled"
    }

    function init() {
        AppCore.holdResults = true
        while (AppCore.pendingCount() > 0)
            AppCore.release([false])
        AppCore.qmlEnv.domain = ""
        AppCore.setResult("auth_domain", [])
    }

    function cleanup() {
        while (AppCore.pendingCount() > 0)
            AppCore.release([false])
        AppCore.holdResults = false
    }

    function makePage() {
        const page = createTemporaryObject(pageComponent, testCase)
        signedSpy.target = page
        signedSpy.clear()
        secretSpy.target = page
        secretSpy.clear()
        return page
    }

    function part(page, name) {
        return findChild(page, name)
    }

    function lastArgs() {
        const args = AppCore.dispatchedArgs()
        return args[args.length - 1]
    }

    function test_blank_domain_is_marked_and_not_sent() {
        const page = makePage()
        const sent = AppCore.dispatched().length
        const input = part(page, "domainInput")
        input.text = "   "
        mouseClick(part(page, "signInButton"))
        verify(input.isError)
        compare(AppCore.dispatched().length, sent)
        compare(part(page, "loginDomainWidget").isLoading, false)
        // Typing clears the mark.
        input.text = "  a"
        verify(!input.isError)
    }

    function test_domain_is_sent_trimmed_and_busy_until_the_answer() {
        const page = makePage()
        const login = part(page, "loginDomainWidget")
        const input = part(page, "domainInput")
        input.text = "  cafe.example  "
        mouseClick(part(page, "signInButton"))
        compare(AppCore.dispatched()[AppCore.dispatched().length - 1], "auth_domain")
        compare(lastArgs().domain, "cafe.example")
        verify(login.isLoading)
        verify(!input.enabled)
        verify(!part(page, "signInButton").enabled)
        verify(part(page, "signInWaiter").visible)

        // While busy nothing starts a second sign-in.
        const sent = AppCore.dispatched().length
        mouseClick(part(page, "signInButton"))
        page.forceActiveFocus()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        compare(AppCore.dispatched().length, sent)
        compare(AppCore.pendingCount(), 1)

        AppCore.release([false])
        verify(!login.isLoading)
        verify(input.enabled)
        compare(signedSpy.count, 1)
        compare(login.statusText, "")
        verify(!part(page, "statusLabel").visible)
    }

    function test_status_texts_data() {
        return [
            { tag: "registration notice is not a sign-in", answer: ["Запрос на регистрацию отправлен"] },
            { tag: "server message", answer: ["Точка заблокирована", "описание"] },
            { tag: "no connection", answer: ["Не удалось подключиться к серверу.", "Работа в режиме онлайн невозможна."] }
        ]
    }

    function test_status_texts(data) {
        const page = makePage()
        const login = part(page, "loginDomainWidget")
        part(page, "domainInput").text = "cafe"
        mouseClick(part(page, "signInButton"))
        AppCore.release(data.answer)
        compare(signedSpy.count, 0)
        verify(!login.isLoading)
        compare(login.statusText, data.answer[0])
        const status = part(page, "statusLabel")
        verify(status.visible)
        compare(status.text, data.answer[0])
        compare(status.color, Theme.colorRed)
        compare(status.textFormat, Text.PlainText)
        compare(part(page, "domainInput").text, "cafe")

        // A new attempt empties the status before it dispatches.
        mouseClick(part(page, "signInButton"))
        compare(login.statusText, "")
        AppCore.release([false])
        compare(signedSpy.count, 1)
    }

    function test_return_on_the_field_and_on_the_page_sign_in() {
        const page = makePage()
        const input = part(page, "domainInput")
        input.text = "cafe"
        input.textField.forceActiveFocus()
        const sent = AppCore.dispatched().length
        keyClick(Qt.Key_Return)
        compare(AppCore.dispatched().length, sent + 1, "one sign-in, not one from the field and one from the page")
        AppCore.release([false])
        page.forceActiveFocus()
        keyClick(Qt.Key_Enter)
        compare(AppCore.dispatched().length, sent + 2)
        AppCore.release([false])
        compare(signedSpy.count, 2)
    }

    function test_stored_domain_signs_in_by_itself() {
        AppCore.qmlEnv.domain = " stored "
        const sent = AppCore.dispatched().length
        const page = makePage()
        compare(AppCore.dispatched().length, sent + 1)
        compare(lastArgs().domain, "stored")
        verify(part(page, "loginDomainWidget").isLoading)
        AppCore.release([false])
        compare(signedSpy.count, 1)
    }

    function test_blank_stored_domain_waits_unmarked() {
        AppCore.qmlEnv.domain = "   "
        const sent = AppCore.dispatched().length
        const page = makePage()
        compare(AppCore.dispatched().length, sent)
        verify(!part(page, "domainInput").isError)
        verify(!part(page, "loginDomainWidget").isLoading)
    }

    function test_field_follows_the_environment_domain() {
        const page = makePage()
        const input = part(page, "domainInput")
        input.textField.forceActiveFocus()
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        compare(input.text, "ab")
        AppCore.qmlEnv.domain = "from-env"
        compare(input.text, "from-env")
    }

    function test_clear_icon_only_with_text() {
        const page = makePage()
        const input = part(page, "domainInput")
        compare(input.afterIcon, "")
        input.text = "  "
        compare(input.afterIcon, "")
        input.text = "cafe"
        compare(input.afterIcon, "qrc:/icons/exit-white.svg")
        input.isError = true
        input.afterIconClicked()
        compare(input.text, "")
        verify(!input.isError)
    }

    function test_language_card_goes_back_either_way() {
        const page = makePage()
        const cards = part(page, "authCards")
        compare(part(page, "languageLabel").text, "Русский")
        const settled = () => tryCompare(cards.contentItem, "contentX", cards.currentIndex * cards.width, eventPatienceMs)
        mouseClick(part(page, "languageRow"))
        compare(cards.currentIndex, 1)
        compare(part(page, "languageList").count, 0)
        settled()
        mouseClick(part(page, "languageSaveButton"))
        compare(cards.currentIndex, 0)
        settled()
        mouseClick(part(page, "languageRow"))
        settled()
        mouseClick(part(page, "languageBackButton"))
        compare(cards.currentIndex, 0)
        compare(part(page, "languageLabel").text, "Русский")
    }

    function test_five_quick_clicks_on_the_logo_open_the_service_menu() {
        const page = makePage()
        const logo = part(page, "productLogo")
        const counter = part(page, "productLogoCounter")
        // A pause past the interval breaks the series.
        for (let i = 0; i < 4; ++i)
            mouseClick(logo)
        tryCompare(counter, "clickCount", 0, eventPatienceMs)
        mouseClick(logo)
        compare(secretSpy.count, 0)
        for (let i = 0; i < 4; ++i)
            mouseClick(logo)
        compare(secretSpy.count, 1)
        compare(counter.clickCount, 0)
    }

    function test_column_height_and_version() {
        const page = makePage()
        compare(part(page, "versionLabel").text, "Версия приложения 1.0.2")
        const cards = part(page, "authCards")
        // 776 − 16 is below 760: 8 free above and below.
        compare(cards.parent.height, 760)
        compare(cards.height, 760 - 104)
    }
}
