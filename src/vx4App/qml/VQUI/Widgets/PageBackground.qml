import QtQuick
import vx4App

// The darkened photograph behind the authorisation and display setup pages.
Item {
    Image {
        anchors.fill: parent
        source: "qrc:/icons/background.png"
        fillMode: Image.PreserveAspectCrop
    }
    Rectangle {
        anchors.fill: parent
        color: "#AA000000"
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.isDark ? "transparent" : "#19FFFFFF"
    }
}
