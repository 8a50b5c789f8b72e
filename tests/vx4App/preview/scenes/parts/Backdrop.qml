import QtQuick
import QtQuick.Controls.Basic
import vx4App

// A page-like background for the dialog scenes, so the blur shows.
Item {
    anchors.fill: parent

    Image {
        anchors.fill: parent
        source: "qrc:/icons/background.png"
        fillMode: Image.PreserveAspectCrop
    }
    Rectangle {
        anchors.fill: parent
        color: "#AA000000"
    }
    Image {
        x: 48
        y: 40
        source: "qrc:/icons/logo/vx-logo-queue.svg"
    }
    Row {
        x: 48
        y: 140
        spacing: 24
        Repeater {
            model: ["№ 101", "№ 102", "№ 103", "№ 104"]
            Rectangle {
                required property string modelData
                width: 300
                height: 160
                radius: 12
                color: Theme.colorBackgroundSecondary
                Label {
                    anchors.centerIn: parent
                    text: parent.modelData
                    font.pixelSize: 40
                    font.weight: Font.Bold
                    color: Theme.colorTextPrimary
                }
            }
        }
    }
}
