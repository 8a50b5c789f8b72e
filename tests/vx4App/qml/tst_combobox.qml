import QtQuick
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "ComboBoxes"
    when: windowShown
    visible: true
    width: 800
    height: 800

    Component {
        id: comboComponent
        VXComboBox {
            x: 20
            y: 20
            model: [{ label: "Монитор 1" }, { label: "Монитор 2" }, { label: "Монитор 3" }]
            textRole: "label"
        }
    }

    Component {
        id: filteredComponent
        VXComboBoxFiltered {
            x: 20
            y: 20
            model: [
                { text: "Основной зал", value: 1 },
                { text: "Летняя терраса", value: 2 },
                { text: "Барная стойка", value: 3 },
                { text: "Зал на втором этаже", value: 4 }
            ]
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function test_choosing_a_row_data() {
        return [
            { tag: "records with a text role", model: [{ label: "A" }, { label: "B" }], role: "label", shown: "B" },
            { tag: "plain texts", model: ["A", "B"], role: "", shown: "B" }
        ]
    }

    function test_choosing_a_row(data) {
        const combo = createTemporaryObject(comboComponent, testCase, { model: data.model, textRole: data.role })
        const activated = createTemporaryObject(spyComponent, testCase, { target: combo, signalName: "activated" })
        mouseClick(combo)
        tryVerify(() => combo.popup.opened, eventPatienceMs)
        verify(combo.down)
        compare(combo.background.color, Qt.color("#404040"))
        const list = findChild(combo.popup.contentItem, "comboBoxOptions") || combo.popup.contentItem
        compare(list.objectName, "comboBoxOptions")
        compare(combo.popup.objectName, "comboBoxPopup")
        tryCompare(list, "count", 2, eventPatienceMs)
        const row = list.itemAtIndex(1)
        compare(findChild(row, "comboBoxOptionText").text, "B")
        mouseClick(row)
        tryVerify(() => !combo.popup.visible, eventPatienceMs)
        compare(combo.currentIndex, 1)
        compare(combo.displayText, data.shown)
        compare(activated.count, 1)
        compare(activated.signalArguments[0][0], 1)
    }

    function test_long_list_stops_at_popup_height() {
        const combo = createTemporaryObject(comboComponent, testCase, { model: 30, textRole: "" })
        combo.popup.open()
        tryVerify(() => combo.popup.opened, eventPatienceMs)
        const list = combo.popup.contentItem
        compare(list.implicitHeight, 260)
        compare(combo.popup.height, 260 + 8)
        compare(list.boundsBehavior, Flickable.StopAtBounds)
        combo.popup.close()
        combo.model = 2
        combo.popup.open()
        tryCompare(list, "implicitHeight", 2 * 48, eventPatienceMs)
        combo.popup.close()
    }

    function test_disabled_and_error_looks() {
        const combo = createTemporaryObject(comboComponent, testCase, { isError: true })
        compare(combo.background.border.color, Qt.color("#ec4d74"))
        combo.enabled = false
        compare(combo.opacity, 0.4)
        compare(combo.contentItem.color, Qt.color("#717171"))
        combo.source = "qrc:/icons/arrow-down-gray.svg"
        verify(findChild(combo.indicator, "indicatorPicture").visible)
        verify(!findChild(combo.indicator, "chevron").visible)
    }

    function field(box) { return findChild(box, "filterField") }
    function popup(box) { return findChild(box, "filterPopup") }

    function test_filter_data() {
        return [
            { tag: "empty lists all", typed: "", shown: ["Основной зал", "Летняя терраса", "Барная стойка", "Зал на втором этаже"] },
            { tag: "part of texts, any case", typed: "ЗАЛ", shown: ["Основной зал", "Зал на втором этаже"] },
            { tag: "nothing matches", typed: "кухня", shown: [] },
            { tag: "a whole text lists all again", typed: "барная стойка", shown: ["Основной зал", "Летняя терраса", "Барная стойка", "Зал на втором этаже"] }
        ]
    }

    function test_filter(data) {
        const box = createTemporaryObject(filteredComponent, testCase)
        field(box).text = data.typed
        const shown = box.filterModel()
        compare(Array.from(shown, item => item.text), data.shown)
        if (data.typed !== "")
            verify(popup(box).visible)
        popup(box).close()
    }

    function test_closing_over_a_text_selects_the_item() {
        const box = createTemporaryObject(filteredComponent, testCase)
        const activated = createTemporaryObject(spyComponent, testCase, { target: box, signalName: "activated" })
        field(box).forceActiveFocus()
        // Typed one character at a time, each a change of the text.
        for (const ch of "летняя терраса")
            field(box).insert(field(box).cursorPosition, ch)
        verify(popup(box).visible)
        compare(box.currentText, "")
        mouseClick(testCase, 700, 700)
        tryVerify(() => !popup(box).visible, eventPatienceMs)
        compare(box.selectedIndex, 1)
        compare(field(box).text, "Летняя терраса")
        compare(box.currentText, "Летняя терраса")
        compare(box.currentValue, "2")
        compare(activated.count, 1)
        verify(!field(box).activeFocus)

        // The same item again: no activation.
        field(box).text = "ЛЕТНЯЯ ТЕРРАСА"
        popup(box).close()
        compare(box.selectedIndex, 1)
        compare(activated.count, 1)
    }

    function test_unmatched_text_data() {
        return [
            { tag: "restores the previous choice", save: false, before: 2, text: "Барная стойка", current: "Барная стойка", value: "3", index: 2 },
            { tag: "nothing chosen before keeps the typed text", save: false, before: -1, text: "кухня", current: "", value: "", index: -1 },
            { tag: "kept as free input", save: true, before: 2, text: "кухня", current: "кухня", value: "not_exist", index: -1 }
        ]
    }

    function test_unmatched_text(data) {
        const box = createTemporaryObject(filteredComponent, testCase, { saveNotExist: data.save, currentIndex: data.before })
        const activated = createTemporaryObject(spyComponent, testCase, { target: box, signalName: "activated" })
        field(box).text = "кухня"
        verify(popup(box).visible)
        popup(box).close()
        compare(field(box).text, data.text)
        compare(box.currentText, data.current)
        compare(box.currentValue, data.value)
        compare(box.selectedIndex, data.index)
        compare(activated.count, 0)
    }

    function test_row_click_selects_by_value() {
        const box = createTemporaryObject(filteredComponent, testCase, {
            model: [{ text: "Первый", value: 7 }, { text: "Второй", value: 7 }, { text: "Третий", value: 9 }]
        })
        const activated = createTemporaryObject(spyComponent, testCase, { target: box, signalName: "activated" })
        mouseClick(field(box))
        tryVerify(() => popup(box).opened, eventPatienceMs)
        const list = popup(box).contentItem
        tryCompare(list, "count", 3, eventPatienceMs)
        mouseClick(list.itemAtIndex(1))
        tryVerify(() => !popup(box).visible, eventPatienceMs)
        // Two items share the value: the first of them is chosen.
        compare(box.selectedIndex, 0)
        compare(box.currentText, "Первый")
        compare(activated.count, 1)

        mouseClick(field(box))
        tryVerify(() => popup(box).opened, eventPatienceMs)
        tryCompare(list, "count", 3, eventPatienceMs)
        mouseClick(list.itemAtIndex(0))
        compare(activated.count, 2)
    }

    function test_current_index_applies_the_selection() {
        const box = createTemporaryObject(filteredComponent, testCase, { currentIndex: 3 })
        compare(box.currentText, "Зал на втором этаже")
        compare(field(box).text, "Зал на втором этаже")
        verify(!popup(box).visible)
        box.currentIndex = 10
        compare(box.selectedIndex, 3)
        box.currentIndex = -1
        compare(box.currentText, "Зал на втором этаже")
        box.model = [{ text: "Новый", value: 1 }]
        compare(box.currentText, "Зал на втором этаже")
    }

    function test_values_that_read_as_empty_data() {
        return [
            { tag: "zero", value: 0, expect: "" },
            { tag: "false", value: false, expect: "" },
            { tag: "absent", value: undefined, expect: "" },
            { tag: "number", value: 12, expect: "12" }
        ]
    }

    function test_values_that_read_as_empty(data) {
        const item = { text: "Пункт" }
        if (data.value !== undefined)
            item.value = data.value
        const box = createTemporaryObject(filteredComponent, testCase, { model: [item], currentIndex: 0 })
        compare(box.currentText, "Пункт")
        compare(box.currentValue, data.expect)
    }

    function test_model_counts_data() {
        return [
            { tag: "null", model: null, count: 0 },
            { tag: "list", model: [{ text: "a" }], count: 1 },
            { tag: "object with count", model: { count: 3 }, count: 3 },
            { tag: "object without either", model: {}, count: 0 }
        ]
    }

    function test_model_counts(data) {
        const box = createTemporaryObject(filteredComponent, testCase, { model: data.model })
        compare(box.count, data.count)
        compare(box.modelCount(), data.count)
    }

    function test_arrow_turns_with_the_list() {
        const box = createTemporaryObject(filteredComponent, testCase)
        const arrow = findChild(box, "arrow")
        compare(arrow.rotation, 0)
        mouseClick(findChild(box, "arrowArea"))
        verify(popup(box).visible)
        tryCompare(arrow, "rotation", 180, eventPatienceMs)
        popup(box).close()
        tryCompare(arrow, "rotation", 0, eventPatienceMs)
    }
}
