import QtQuick
import QtQuick.Controls.Basic
import vx4App

// Footer with the support telephone number and an optional exit icon.
Footer {
    id: root

    property string phone: ""
    property bool isLogoutVisible: false

    signal exitClicked()

    Label {
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(24)
        text: qsTr("Телефон поддержки")
        font.pixelSize: DpiSettings.scaling(14)
        font.weight: 400
        color: Theme.colorTextSecondary
    }

    Label {
        objectName: "supportPhoneLabel"
        x: DpiSettings.scaling(24)
        y: DpiSettings.scaling(52)
        text: root.phone
        textFormat: Text.PlainText
        font.pixelSize: DpiSettings.scaling(24)
        font.weight: Font.DemiBold
        color: Theme.colorTextPrimary
    }

    Image {
        objectName: "exitIcon"
        x: root.width - width - DpiSettings.scaling(24)
        y: (root.height - height) / 2
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        sourceSize.width: Math.round(width)
        sourceSize.height: Math.round(height)
        visible: root.isLogoutVisible
        source: "qrc:/icons/logout-gray.svg"

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.exitClicked()
        }
    }
}
