import QtQuick
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "ThemeAndScaling"
    when: windowShown
    visible: true
    width: 400
    height: 400

    property real screenDpi

    function initTestCase() {
        screenDpi = DpiSettings.dpi
    }

    function cleanup() {
        Theme.theme = "dark"
        DpiSettings.dpi = screenDpi
    }

    function test_starts_dark() {
        compare(Theme.theme, "dark")
        verify(Theme.isDark)
        compare(Theme.colorTextPrimary, "#ffffff")
        compare(Theme.colorBackgroundMain, "#1d1d1d")
    }

    function test_palette_switch_data() {
        return [
            { tag: "light", name: "light", isDark: false, textPrimary: "#404040", additive: "#f2f2f2" },
            { tag: "dark again", name: "dark", isDark: true, textPrimary: "#ffffff", additive: "#404040" }
        ]
    }

    function test_palette_switch(data) {
        Theme.theme = "light"
        Theme.theme = data.name
        compare(Theme.isDark, data.isDark)
        compare(Theme.colorTextPrimary, data.textPrimary)
        compare(Theme.colorBackgroundAdditive, data.additive)
        compare(Theme.colorBrand, "#009cf3")
    }

    function test_unknown_palette_leaves_switching_colours_unset_data() {
        return [{ tag: "other", name: "blue" }, { tag: "capitals", name: "Dark" }, { tag: "empty", name: "" }]
    }

    function test_unknown_palette_leaves_switching_colours_unset(data) {
        Theme.theme = data.name
        verify(!Theme.isDark)
        verify(!Theme.colorTextPrimary.valid)
        verify(!Theme.colorStrokeDark.valid)
        compare(Theme.colorGreen, "#64cc64")
        compare(Theme.colorTextButton, "#ffffff")
    }

    function test_selected_colour_keeps_its_alpha() {
        fuzzyCompare(Theme.colorSelected.a, 0x1A / 255, 0.001)
        compare(Theme.colorSelected.r, Theme.colorBrand.r)
    }

    function test_scaling_data() {
        return [
            { tag: "96 dpi", dpi: 96, scaled: 10 },
            { tag: "119.9 dpi", dpi: 119.9, scaled: 10 },
            { tag: "120 dpi", dpi: 120, scaled: 7.5 },
            { tag: "160 dpi", dpi: 160, scaled: 10 },
            { tag: "240 dpi", dpi: 240, scaled: 15 }
        ]
    }

    function test_scaling(data) {
        DpiSettings.dpi = data.dpi
        compare(DpiSettings.scaling(10), data.scaled)
    }

    Component {
        id: buttonComponent
        TextButton {}
    }

    // Sizes follow a change of density: a default button is 56 design
    // pixels high, 84 at 240 dpi.
    function test_controls_follow_the_density() {
        const button = createTemporaryObject(buttonComponent, testCase)
        compare(button.height, 56)
        DpiSettings.dpi = 240
        compare(button.height, 84)
        compare(button.pixelSize, 27)
        compare(button.radius, 18)
    }

    Component {
        id: avatarComponent
        WaiterAvatar {}
    }

    function test_avatar_colour_and_initials_data() {
        return [
            { tag: "both names", first: "иван", last: "петров", sign: "ИП" },
            { tag: "no first name", first: "", last: "петров", sign: "П" },
            { tag: "no names", first: "", last: "", sign: "" }
        ]
    }

    function test_avatar_colour_and_initials(data) {
        const avatar = createTemporaryObject(avatarComponent, testCase, { firstname: data.first, lastname: data.last })
        compare(avatar.children[0].text, data.sign)
        compare(avatar.color, Qt.color(Utils.colorByUsername(data.first + " " + data.last)))
    }

    function test_colour_by_name_data() {
        return [
            { tag: "empty", name: "", color: "#009cf3" },
            { tag: "a", name: "a", color: "#f36e0e" },
            { tag: "b", name: "b", color: "#64cc64" },
            { tag: "ab", name: "ab", color: "#009cf3" }
        ]
    }

    function test_colour_by_name(data) {
        compare(Qt.color(Utils.colorByUsername(data.name)), Qt.color(data.color))
    }
}
