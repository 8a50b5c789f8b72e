pragma Singleton
import QtQuick

// Density scaling through which every design length of the documents passes.
QtObject {
    // Pixels per millimetre of the primary screen (the first in the list),
    // whichever screen shows the window.
    property real pix: Application.screens.length > 0 ? Application.screens[0].pixelDensity : 0
    property real dpi: pix * 25.4

    function scaling(x) {
        return dpi < 120 ? x : x * dpi / 160
    }
}
