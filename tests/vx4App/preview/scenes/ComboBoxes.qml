import QtQuick
import QtQuick.Controls.Basic
import vx4App

// The drop-down lists open: a combo box and a filtered combo box narrowed
// by typed text.
ApplicationWindow {
    width: 1920
    height: 1080
    visible: true
    font.family: "Onest"
    color: Theme.colorBackgroundMain

    VXComboBox {
        id: screens
        x: 48
        y: 48
        model: ["Монитор 1 (1920×1080)", "Монитор 2 (1280×1024)", "Монитор 3 (3840×2160)"]
        currentIndex: 1
        Component.onCompleted: popup.open()
    }

    VXComboBox {
        x: 400
        y: 48
        popupHeight: 200
        model: 20
        currentIndex: 3
        Component.onCompleted: popup.open()
    }

    VXComboBoxFiltered {
        id: halls
        x: 752
        y: 48
        model: [
            { text: "Основной зал", value: 1 },
            { text: "Летняя терраса", value: 2 },
            { text: "Барная стойка", value: 3 },
            { text: "Зал на втором этаже", value: 4 }
        ]
        Component.onCompleted: textField().text = "зал"
        function textField() {
            return children[0].children[1]
        }
    }
}
