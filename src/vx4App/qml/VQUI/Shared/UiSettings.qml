pragma Singleton
import QtQuick

// The window settings as the documents see them. The main window fills it
// from the settings page controller; it keeps no store of its own.
QtObject {
    property bool isFullscreen: true
    property bool useVirtualKeyboard: true
    property string screenName: ""

    // Only a missing or null key takes the default: a stored false or an
    // empty name stays as it is.
    function fromJson(data) {
        const json = data || {}
        isFullscreen = json.isFullscreen === undefined || json.isFullscreen === null ? true : !!json.isFullscreen
        useVirtualKeyboard = json.useVirtualKeyboard === undefined || json.useVirtualKeyboard === null
                             ? true : !!json.useVirtualKeyboard
        screenName = json.screenName === undefined || json.screenName === null ? "" : String(json.screenName)
    }
}
