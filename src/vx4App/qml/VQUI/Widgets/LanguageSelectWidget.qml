import QtQuick
import QtQuick.Controls.Basic
import vx4App

// The language card: a list of languages with radio buttons and "Сохранить".
Rectangle {
    id: root

    property string action: ""
    // Records {name, action}.
    property var model

    signal backClicked()
    signal languageSelected(string language)

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundPrimary

    Row {
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        height: DpiSettings.scaling(48)
        spacing: DpiSettings.scaling(12)

        ImageButton {
            objectName: "languageBackButton"
            anchors.verticalCenter: parent.verticalCenter
            size: "xs"
            source: "qrc:/icons/arrow-back-white.svg"
            onClicked: root.backClicked()
        }

        Label {
            anchors.verticalCenter: parent.verticalCenter
            height: DpiSettings.scaling(32)
            text: qsTr("Выбор языка")
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(16)
            font.bold: true
            color: Theme.colorTextPrimary
        }
    }

    ListView {
        id: _list
        objectName: "languageList"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(92)
        width: root.width - DpiSettings.scaling(48)
        height: DpiSettings.scaling(460)
        clip: true
        currentIndex: -1
        interactive: contentHeight > height
        model: root.model

        delegate: Item {
            id: entry

            required property var modelData

            width: entry.ListView.view ? entry.ListView.view.width : 0
            height: DpiSettings.scaling(40)

            VXRadioButton {
                x: DpiSettings.scaling(12)
                width: entry.width - DpiSettings.scaling(24)
                height: DpiSettings.scaling(40)
                padding: 0
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                text: entry.modelData.name
                // The widget is reached by its id: a delegate has no typed
                // way out of its component in Qt 6.4.
                checked: entry.modelData.action === root.action // qmllint disable unqualified
                onClicked: root.action = entry.modelData.action // qmllint disable unqualified
            }

            VXDivider {
                anchors.bottom: parent.bottom
                width: entry.width
            }
        }
    }

    TextButton {
        objectName: "languageSaveButton"
        x: DpiSettings.scaling(24)
        y: root.height - height - DpiSettings.scaling(24)
        width: root.width - DpiSettings.scaling(48)
        type: "secondary"
        size: "l"
        text: qsTr("Сохранить")
        onClicked: root.languageSelected(root.action)
    }
}
