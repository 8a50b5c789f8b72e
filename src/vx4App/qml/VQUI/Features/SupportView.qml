import QtQuick
import QtQuick.Controls.Basic
import vx4App

// What identifies this display to technical support, in a scrolling list,
// with the two drastic actions under it.
Item {
    id: root

    property string domain: ""
    property string pointName: ""
    property string terminalName: ""
    property string partner: ""
    property string email: ""
    property string versioName: ""
    // Records {name, ip, mask}.
    property var networkInfo
    property bool visibleRemoveButton: false
    property bool visibleExitButton: false

    signal removeAllClicked()
    signal logoutClicked()

    readonly property string _networkText: {
        let text = ""
        const list = root.networkInfo || []
        for (let i = 0; i < list.length; ++i)
            text += list[i].name + ": " + list[i].ip + ", " + list[i].mask + "\n"
        return text
    }

    Flickable {
        id: _info
        objectName: "supportInfo"
        width: root.width
        height: root.height - _buttons.height - DpiSettings.scaling(12)
        clip: true
        contentWidth: width
        contentHeight: _entries.height
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: _entries
            width: _info.width
            spacing: DpiSettings.scaling(12)

            VXTitleValueText { title: qsTr("Домен"); value: root.domain; width: _entries.width }

            Row {
                width: _entries.width

                VXTitleValueText { title: qsTr("Имя точки"); value: root.pointName; width: _entries.width / 2 }
                VXTitleValueText { title: qsTr("Название терминала"); value: root.terminalName; width: _entries.width / 2 }
            }

            VXTitleValueText { title: qsTr("Партнёр"); value: root.partner; width: _entries.width }
            VXTitleValueText { title: qsTr("E-mail"); value: root.email; width: _entries.width }
            VXTitleValueText { title: qsTr("Версия приложения"); value: root.versioName; width: _entries.width }
            VXTitleValueText {
                objectName: "networkEntry"
                title: qsTr("Сети")
                value: root._networkText
                width: _entries.width
            }
        }
    }

    Column {
        id: _buttons
        y: root.height - height
        width: root.width
        spacing: DpiSettings.scaling(12)

        TextButton {
            objectName: "removeAllButton"
            width: _buttons.width
            visible: root.visibleRemoveButton
            size: "s"
            type: "attention"
            beforeIcon: "qrc:/icons/trash-white.svg"
            text: qsTr("Удалить все данные")
            onClicked: root.removeAllClicked()
        }

        TextButton {
            objectName: "exitAppButton"
            width: _buttons.width
            visible: root.visibleExitButton
            size: "s"
            type: "attention-stroke"
            beforeIcon: "qrc:/icons/logout-red.svg"
            text: qsTr("Выйти из приложения")
            onClicked: root.logoutClicked()
        }
    }
}
