import QtQuick
import QtTest
import vx4App

TestCase {
    name: "Theme"

    function cleanup() {
        Theme.theme = "dark"
    }

    function test_starts_dark() {
        compare(Theme.theme, "dark")
        verify(Theme.isDark)
        compare(Theme.colorTextPrimary, "#ffffff")
        compare(Theme.colorBackgroundMain, "#1d1d1d")
    }
}
