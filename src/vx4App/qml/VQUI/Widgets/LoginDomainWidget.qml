import QtQuick
import QtQuick.Controls.Basic
import vx4App

// The sign-in card: the domain field, "Войти", the busy indicator, the status
// line and the language row.
Rectangle {
    id: root

    property alias domain: _domainInput.text
    property string statusText: ""
    readonly property alias domainInput: _domainInput
    property bool isLoading: false
    property string language: ""

    signal signInClicked()
    signal selectLanguageClicked()

    radius: DpiSettings.scaling(12)
    color: Theme.colorBackgroundPrimary

    Column {
        id: _column
        y: DpiSettings.scaling(24)
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.width - DpiSettings.scaling(48)
        spacing: DpiSettings.scaling(20)

        Label {
            width: _column.width
            text: qsTr("Введите данные для входа")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: DpiSettings.scaling(16)
            font.bold: true
            color: Theme.colorTextPrimary
        }

        Item { width: 1; height: 1 }

        VXTextInput {
            id: _domainInput
            objectName: "domainInput"
            width: _column.width
            enabled: !root.isLoading
            backgroundColor: Theme.colorBackgroundSecondary
            placeholderText: qsTr("Домен")
            beforeIcon: "qrc:/icons/home-gray.svg"
            afterIcon: _domainInput.text.trim().length > 0 ? "qrc:/icons/exit-white.svg" : ""
            footerText: qsTr("Обязательное поле")
            onAfterIconClicked: _domainInput.reset()
            Keys.onReturnPressed: event => { event.accepted = true; root.signInClicked() }
            Keys.onEnterPressed: event => { event.accepted = true; root.signInClicked() }
        }

        Item { width: 1; height: 1 }

        TextButton {
            objectName: "signInButton"
            width: _column.width
            type: "primary"
            size: "l"
            text: qsTr("Войти")
            enabled: !root.isLoading
            onClicked: root.signInClicked()
        }

        Item { width: 1; height: 1 }

        VXWaiter {
            objectName: "signInWaiter"
            anchors.horizontalCenter: parent.horizontalCenter
            width: DpiSettings.scaling(60)
            height: DpiSettings.scaling(60)
            visible: root.isLoading
        }

        Label {
            objectName: "statusLabel"
            width: _column.width
            visible: root.statusText !== ""
            text: root.statusText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: DpiSettings.scaling(16)
            font.weight: Font.Normal
            color: Theme.colorRed
        }
    }

    Rectangle {
        id: _languageRow
        objectName: "languageRow"
        x: DpiSettings.scaling(24)
        y: root.height - height - DpiSettings.scaling(24)
        width: root.width - DpiSettings.scaling(48)
        height: DpiSettings.scaling(48)
        radius: DpiSettings.scaling(8)
        color: Theme.colorBackgroundSecondary

        Row {
            id: _languageContent
            x: DpiSettings.scaling(12)
            width: _languageRow.width - DpiSettings.scaling(24)
            height: _languageRow.height
            spacing: DpiSettings.scaling(8)

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: DpiSettings.scaling(18)
                height: DpiSettings.scaling(18)
                sourceSize.width: Math.round(width)
                sourceSize.height: Math.round(height)
                source: "qrc:/icons/globe-gray.svg"
            }

            Label {
                objectName: "languageLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: _languageContent.width - DpiSettings.scaling(54)
                text: root.language
                elide: Text.ElideRight
                font.pixelSize: DpiSettings.scaling(16)
                font.weight: Font.Normal
                color: Theme.colorTextPrimary
            }

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: DpiSettings.scaling(20)
                height: DpiSettings.scaling(20)
                sourceSize.width: Math.round(width)
                sourceSize.height: Math.round(height)
                source: "qrc:/icons/arrow-forward-white.svg"
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.selectLanguageClicked()
        }
    }
}
