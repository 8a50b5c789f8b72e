import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import vx4App

// Round-key digit pad. It keeps no value: it only reports the key clicked.
GridLayout {
    id: root

    property bool enableComma: true
    property bool enableDeleted: true

    signal numpadClicked(int num)
    signal commaClicked()
    signal deleteClicked()

    readonly property real _key: DpiSettings.scaling(64)

    columns: 3
    rows: 4
    columnSpacing: DpiSettings.scaling(24)
    rowSpacing: DpiSettings.scaling(24)
    clip: true

    Repeater {
        model: ["1", "2", "3", "4", "5", "6", "7", "8", "9"]

        delegate: Rectangle {
            id: digitKey

            required property string modelData
            // The repeater puts its keys straight into the pad.
            readonly property Numpad pad: digitKey.parent as Numpad

            objectName: "key" + modelData
            Layout.preferredWidth: digitKey.pad ? digitKey.pad._key : 0
            Layout.preferredHeight: digitKey.pad ? digitKey.pad._key : 0
            radius: width / 2
            color: digitArea.pressed ? Theme.colorBrand : "transparent"
            border.width: 1
            border.color: digitArea.pressed ? Theme.colorBrand : Theme.colorTextSecondary

            Behavior on color {
                ColorAnimation { duration: 100 }
            }

            Label {
                anchors.fill: parent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: DpiSettings.scaling(24)
                color: digitArea.pressed ? Theme.colorTextButton : Theme.colorTextPrimary
                text: digitKey.modelData
            }

            MouseArea {
                id: digitArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: digitKey.pad.numpadClicked(parseInt(digitKey.modelData))
            }
        }
    }

    // The cell stays in the grid without the comma, so "0" keeps the middle.
    Item {
        Layout.preferredWidth: root._key
        Layout.preferredHeight: root._key

        Label {
            objectName: "keyComma"
            anchors.fill: parent
            visible: root.enableComma
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(24)
            color: Theme.colorTextPrimary
            text: ","

            background: Rectangle {
                radius: width / 2
                color: "transparent"
                border.width: 1
                border.color: commaArea.pressed ? Theme.colorBrand : Theme.colorTextSecondary
            }

            MouseArea {
                id: commaArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.commaClicked()
            }
        }
    }

    Rectangle {
        objectName: "key0"
        Layout.preferredWidth: root._key
        Layout.preferredHeight: root._key
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: zeroArea.pressed ? Theme.colorBrand : Theme.colorTextSecondary

        Label {
            anchors.fill: parent
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(24)
            color: Theme.colorTextPrimary
            text: "0"
        }

        MouseArea {
            id: zeroArea
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.numpadClicked(0)
        }
    }

    Item {
        objectName: "keyDelete"
        Layout.preferredWidth: root._key
        Layout.preferredHeight: root._key
        visible: root.enableDeleted
        enabled: root.enableDeleted

        Image {
            id: deleteImage
            anchors.centerIn: parent
            source: "qrc:/icons/delete-grey.svg"
            visible: false
        }
        ColorOverlay {
            anchors.fill: deleteImage
            source: deleteImage
            color: Theme.colorTextPrimary
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.deleteClicked()
        }
    }
}
