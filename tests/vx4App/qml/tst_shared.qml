import QtQuick
import QtQuick.Controls
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "SharedSingletons"
    when: windowShown
    visible: true
    width: 800
    height: 600

    function test_scaling_data() {
        return [
            { tag: "96 dpi leaves sizes alone", dpi: 96, expected: 10 },
            { tag: "just under 120 dpi leaves sizes alone", dpi: 119.9, expected: 10 },
            { tag: "120 dpi shrinks to three quarters", dpi: 120, expected: 7.5 },
            { tag: "160 dpi is the base", dpi: 160, expected: 10 },
            { tag: "240 dpi grows by half", dpi: 240, expected: 15 }
        ]
    }

    function test_scaling(data) {
        const saved = DpiSettings.dpi
        DpiSettings.dpi = data.dpi
        fuzzyCompare(DpiSettings.scaling(10), data.expected, 1e-9)
        DpiSettings.dpi = saved
    }

    function test_ui_settings_from_json_data() {
        return [
            { tag: "empty object takes every default", json: {}, full: true, keyboard: true, screen: "" },
            { tag: "a stored false stays false", json: { isFullscreen: false }, full: false, keyboard: true, screen: "" },
            { tag: "null keys take the default", json: { isFullscreen: null, useVirtualKeyboard: null, screenName: null },
              full: true, keyboard: true, screen: "" },
            { tag: "every key given", json: { isFullscreen: false, useVirtualKeyboard: false, screenName: "HDMI-1" },
              full: false, keyboard: false, screen: "HDMI-1" }
        ]
    }

    function test_ui_settings_from_json(data) {
        UiSettings.fromJson({ isFullscreen: !data.full, useVirtualKeyboard: !data.keyboard, screenName: "old" })
        UiSettings.fromJson(data.json)
        compare(UiSettings.isFullscreen, data.full)
        compare(UiSettings.useVirtualKeyboard, data.keyboard)
        compare(UiSettings.screenName, data.screen)
    }

    function test_format_money_data() {
        return [
            { tag: "zero", money: 0, text: "0,00" },
            { tag: "kopecks below ten", money: 5, text: "0,05" },
            { tag: "negative", money: -5, text: "-0,05" },
            { tag: "ten and five", money: 1005, text: "10,05" },
            { tag: "ten and fifty", money: 1050, text: "10,50" },
            { tag: "thousands grouped", money: 123456, text: "1 234,56" },
            { tag: "millions grouped", money: 123456789, text: "1 234 567,89" },
            { tag: "negative thousands", money: -123400, text: "-1 234,00" }
        ]
    }

    function test_format_money(data) {
        compare(Utils.formatMoney(data.money), data.text)
    }

    function test_discount_keeps_whole_totals() {
        compare(Utils["discountСalculation"](1999, 15), 299)
        compare(Utils["discountСalculation"](57, 100), 57)
        compare(Utils["discountСalculation"](0, 50), 0)
    }

    function test_time_period_data() {
        return [
            { tag: "under a minute", ago: 59, text: "00:59" },
            { tag: "minutes and seconds", ago: 125, text: "02:05" },
            { tag: "hours", ago: 3723, text: "01:02:03" },
            { tag: "a hundred hours", ago: 360061, text: "100:01:01" },
            { tag: "a moment in the future is no time", ago: -90, text: "00:00" }
        ]
    }

    function test_time_period(data) {
        const now = Math.floor(Date.now() / 1000)
        compare(Utils.getTimePeriod(now - data.ago), data.text)
    }

    function test_names() {
        compare(Utils.colorByUsername(""), "#009CF3")
        compare(Utils.colorByUsername("a"), "#F36E0E")
        compare(Utils.colorByUsername("b"), "#64CC64")
        compare(Utils.colorByUsername("ab"), "#009CF3")
        compare(Utils.signByUsername("иван", "петров"), "ИП")
        compare(Utils.signByUsername("", "петров"), "П")
        compare(Utils.getFullname("", ""), "Гость")
        compare(Utils.getFullname("Петров", "Иван"), "Петров И.")
        compare(Utils.getFullname("Петров", ""), "Петров")
        compare(Utils.getFullname("", "Иван"), " И.")
        compare(Utils.capitalize("заказ"), "Заказ")
        compare(Utils.capitalize(""), "")
        compare(Utils.getMonthName(0), "Январь")
        compare(Utils.getMonthName(11), "Декабрь")
        compare(Utils.getMonthName(12), undefined)
        compare(Utils.getMonthName(-1), undefined)
        compare(Utils.getTime("00:00"), "00:00")
    }

    function test_syntax_highlight_escapes_markup_before_colouring() {
        const html = Utils.syntaxHighlight({ "a<b": "x&y", "n": 1.5, "t": true, "z": null })
        verify(html.indexOf("<span style=\"color:#9cdcfe\">\"a&lt;b\":</span>") >= 0, html)
        verify(html.indexOf("<span style=\"color:#ce9178\">\"x&amp;y\"</span>") >= 0, html)
        verify(html.indexOf("<span style=\"color:#b5cea8\">1.5</span>") >= 0, html)
        verify(html.indexOf("<span style=\"color:#368cd6\">true</span>") >= 0, html)
        verify(html.indexOf("<span style=\"null\">null</span>") >= 0, html)
        verify(Utils.syntaxHighlight("true", false).indexOf("color:#0000ff") >= 0)
    }

    // Counts the objects destroyed since it was made.
    function destructionCounter(objects) {
        const counter = { count: 0 }
        objects.forEach(o => o.Component.destruction.connect(() => ++counter.count))
        return counter
    }

    function test_error_dialogs_stack_and_close_one_by_one() {
        const first = Utils.showErrorDialog(testCase, "Первая", undefined)
        const second = Utils.showErrorDialog(testCase, "Вторая", "<b>тело</b>")
        tryVerify(() => first.opened && second.opened, eventPatienceMs)
        compare(first.body, "")
        verify(first.isError)
        verify(!first.visibleCancel)
        compare(first.backgroundItem, testCase)
        compare(second.body, "<b>тело</b>")
        const destroyed = destructionCounter([first, second])
        second.accepted()
        tryCompare(destroyed, "count", 1, eventPatienceMs)
        verify(first.opened)
        first.rejected()
        tryCompare(destroyed, "count", 2, eventPatienceMs)
    }

    function test_success_dialog_calls_back_on_accept() {
        let called = 0
        const dialog = Utils.showSuccessDialog(testCase, "Готово", "", () => ++called)
        verify(!dialog.isError)
        const destroyed = destructionCounter([dialog])
        dialog.accepted()
        compare(called, 1)
        tryCompare(destroyed, "count", 1, eventPatienceMs)
        const silent = Utils.showSuccessDialog(testCase, "Готово", "")
        const silentDestroyed = destructionCounter([silent])
        silent.accepted()
        tryCompare(silentDestroyed, "count", 1, eventPatienceMs)
    }

    function test_dispatch_callback_reenables_and_reports() {
        const item = createTemporaryQmlObject("import QtQuick; Item { enabled: false }", testCase)
        Utils.callback(item)(false)
        verify(item.enabled)
        compare(findChild(item, "titleLabel"), null)
        item.enabled = false
        Utils.callback(item)("Ошибка", "описание")
        verify(item.enabled)
        const title = findChild(item, "titleLabel")
        verify(title)
        compare(title.text, "Ошибка")
        compare(findChild(item, "bodyLabel").text, "описание")
    }

    function test_general_shift_dialog() {
        Utils.closeGeneralShiftClosedDialog()
        verify(Utils.isCanOpenShiftDialog)
        compare(Utils.generalShiftDialogPtr, undefined)
        Utils.showGeneralShiftClosedDialog(testCase)
        verify(Utils.generalShiftDialogPtr)
        tryVerify(() => Utils.generalShiftDialogPtr.opened, eventPatienceMs)
        Utils.closeGeneralShiftClosedDialog()
        compare(Utils.generalShiftDialogPtr, undefined)
    }

    function test_keyboard_layouts() {
        compare(LanguageKeyboard.keyboards["ru-RU"][0].length, 12)
        compare(LanguageKeyboard.keyboards["en-US"][2].length, 7)
        compare(LanguageKeyboard.numpads[0].length, 4)
        compare(LanguageKeyboard.availbaleCodes.map(c => c.code), ["ru-RU", "en-US"])
    }
}
