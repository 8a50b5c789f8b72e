import QtQuick
import QtQuick.Controls.Basic
import vx4App

// Every control of the UI kit on one 1920 x 1080 screen.
ApplicationWindow {
    id: window
    width: 1920
    height: 1080
    visible: true
    font.family: "Onest"
    color: Theme.colorBackgroundMain

    component Section: Label {
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.letterSpacing: 1
        color: Theme.colorTextCaption
    }

    // The on-screen keys are shown on a veil-dark panel, as in the keyboard dialog.
    Rectangle {
        x: 976
        y: 780
        width: 1920 - 16 - x
        height: 1080 - 16 - y
        radius: 12
        color: Theme.isDark ? "#0E0E0E" : "#D8DAE0"
    }
    Rectangle {
        x: 1576
        y: 16
        width: 1920 - 16 - x
        height: 420
        radius: 12
        color: Theme.isDark ? "#0E0E0E" : "#D8DAE0"
    }

    Row {
        x: 32
        y: 28
        spacing: 40

        // Buttons
        Column {
            width: 520
            spacing: 12

            Section { text: "TEXTBUTTON · TYPES" }
            Flow {
                width: parent.width
                spacing: 10
                Repeater {
                    model: ["primary", "secondary", "ghost", "stroke", "clear-white", "clear",
                            "attention", "warning", "attention-stroke", "system"]
                    TextButton { required property string modelData; type: modelData; size: "s"; text: modelData }
                }
            }
            Section { text: "TEXTBUTTON · DISABLED" }
            Flow {
                width: parent.width
                spacing: 10
                Repeater {
                    model: ["primary", "ghost", "stroke", "clear", "attention-stroke"]
                    TextButton { required property string modelData; type: modelData; size: "s"; text: modelData; enabled: false }
                }
            }
            Section { text: "TEXTBUTTON · SIZES, ICONS, TRAILING TEXT" }
            Row {
                spacing: 10
                TextButton { size: "l"; text: "Войти" }
                TextButton { size: "m"; text: "Сохранить"; type: "secondary" }
                TextButton { size: "s"; text: "Отмена"; type: "stroke" }
                TextButton { size: "xs"; text: "xs"; type: "ghost" }
            }
            Row {
                spacing: 10
                TextButton { type: "clear"; size: "m"; beforeIcon: "qrc:/icons/support-blue.svg"; text: "Техническая поддержка" }
                TextButton { type: "attention"; size: "m"; beforeIcon: "qrc:/icons/trash-white.svg"; text: "Удалить" }
            }
            Row {
                spacing: 10
                TextButton { type: "attention-stroke"; size: "m"; beforeIcon: "qrc:/icons/logout-red.svg"; text: "Выйти из приложения" }
                TextButton { type: "system"; size: "m"; width: 200; text: "Итого"; afterText: "1 250" }
            }

            Section { text: "IMAGEBUTTON · SIZES, TYPES, BADGES" }
            Row {
                spacing: 12
                ImageButton { size: "xl"; type: "primary-blue"; source: "qrc:/icons/arrow-back-white.svg"; points: 3 }
                ImageButton { size: "l"; type: "primary"; source: "qrc:/icons/globe-gray.svg"; points: 12; pointsType: "label" }
                ImageButton { size: "m"; source: "qrc:/icons/home-gray.svg"; imageWidth: 20; imageHeight: 20 }
                ImageButton { size: "s"; type: "stroke-blue"; source: "qrc:/icons/support-blue.svg" }
                ImageButton { size: "xs"; source: "qrc:/icons/arrow-back-white.svg" }
                ImageButton { size: "xxs"; type: "clear"; source: "qrc:/icons/exit-white.svg" }
                ImageButton { size: "l"; source: "qrc:/icons/trash-white.svg"; enabled: false }
            }
            Row {
                spacing: 16
                VXNotifyDot { points: 7 }
                VXNotifyDot { points: 42 }
                VXNotifyDot { points: 120; color: Theme.colorBrand }
                VXNotifyDot { type: "dot"; points: 1 }
            }

            Section { text: "FOOTER · DIALOGFOOTER" }
            Item {
                width: parent.width
                height: 104
                Footer {
                    Label { x: 24; y: 24; text: "Footer"; color: Theme.colorTextPrimary; font.pixelSize: 16 }
                }
            }
            Item {
                width: parent.width
                height: 72
                DialogFooter {}
            }
            Item {
                width: parent.width
                height: 72
                DialogFooter { visibleReject: false; acceptText: "Понятно"; buttonSize: "m" }
            }
        }

        // Inputs
        Column {
            width: 360
            spacing: 12

            Section { text: "VXTEXTINPUT" }
            VXTextInput {
                width: parent.width
                headerText: "Домен"
                placeholderText: "Домен"
                beforeIcon: "qrc:/icons/home-gray.svg"
                backgroundColor: Theme.colorBackgroundSecondary
            }
            VXTextInput {
                width: parent.width
                text: "cafe-on-the-corner"
                beforeIcon: "qrc:/icons/home-gray.svg"
                afterIcon: "qrc:/icons/exit-white.svg"
                footerText: "Обязательное поле"
                Component.onCompleted: isError = true
            }
            VXTextInput {
                width: parent.width
                text: "secret"
                echoMode: TextInput.Password
                afterText: "₽"
            }
            Section { text: "VXTEXTAREA" }
            VXTextArea {
                width: parent.width
                areaHeight: 96
                headerText: "Комментарий"
                placeholderText: "Напишите комментарий"
            }
            Section { text: "VXSWITCH · VXRADIOBUTTON" }
            VXSwitch { text: "Полноэкранный режим"; checked: true }
            VXSwitch { text: "Экранная клавиатура" }
            VXRadioButton { width: parent.width; text: "Русский"; checked: true; padding: 0 }
            VXRadioButton { width: parent.width; text: "English"; padding: 0 }
            VXRadioButton { width: parent.width; text: "Слева кольцо"; mirror: true; checked: true; padding: 0 }
            Section { text: "VXCOMBOBOX · VXCOMBOBOXFILTERED" }
            VXComboBox {
                width: parent.width
                model: [{ label: "Монитор 1 (1920×1080)" }, { label: "Монитор 2 (1280×1024)" }]
                textRole: "label"
            }
            VXComboBox {
                width: parent.width
                model: ["Ошибка выбора"]
                isError: true
            }
            VXComboBox {
                width: parent.width
                model: ["Недоступно"]
                enabled: false
            }
            VXComboBoxFiltered {
                width: parent.width
                model: [{ text: "Зал", value: 1 }, { text: "Терраса", value: 2 }]
                currentIndex: 1
            }
        }

        // Display pieces and code entry
        Column {
            width: 260
            spacing: 12

            Section { text: "VXWAITER" }
            Row {
                spacing: 24
                VXWaiter { width: 120; height: 120 }
                VXWaiter { width: 60; height: 60; anchors.verticalCenter: parent.verticalCenter }
            }
            Section { text: "VXTITLEVALUETEXT · VXDIVIDER · WAITERAVATAR" }
            VXTitleValueText { title: "Версия"; value: "1.0.2 (85)" }
            VXDivider { width: parent.width }
            VXTitleValueText { title: "Домен"; value: "cafe-on-the-corner" }
            VXDivider { width: parent.width }
            Row {
                spacing: 12
                WaiterAvatar { firstname: "Иван"; lastname: "Петров" }
                WaiterAvatar { firstname: "Anna"; lastname: "Smith" }
                WaiterAvatar { firstname: "Ольга"; lastname: "" }
            }
            Section { text: "VXOTPINPUT" }
            VXOTPInput {
                id: code
                Component.onCompleted: { addLetter(4); addLetter(2) }
            }
            VXOTPInput {
                isError: true
                Component.onCompleted: { addLetter(1); addLetter(2); addLetter(3); addLetter(4) }
            }
        }

        Column {
            width: 260
            spacing: 12

            Section { text: "NUMPAD" }
            Numpad {}
            Section { text: "VXCLICKCOUNTER (INVISIBLE)" }
            Rectangle {
                width: 240
                height: 40
                radius: 8
                color: Theme.colorBackgroundSecondary
                Label { anchors.centerIn: parent; text: "5 быстрых нажатий"; color: Theme.colorTextSecondary }
                VXClickCounter {}
            }
        }

        // On-screen keys
        Column {
            width: 300
            spacing: 12

            Section { text: "VXKEYBOARDBUTTON" }
            Row {
                spacing: 8
                VXKeyboardButton { width: 44; text: "Й" }
                VXKeyboardButton { width: 56; type: "second"; text: "?123" }
                VXKeyboardButton { width: 44; icon: "qrc:/icons/delete-white.svg" }
                VXKeyboardButton { width: 44; icon: "qrc:/icons/caps-filled-line-white.svg" }
                VXKeyboardButton { width: 72; type: "second"; text: "Ввод" }
            }
            Section { text: "VXVIRTUALNUMPAD" }
            Item {
                width: parent.width
                height: numpad.height
                VXVirtualNumpad {
                    id: numpad
                    textInput: numpadTarget
                    cursorPosition: numpadTarget.cursorPosition
                }
            }
            TextInput { id: numpadTarget; visible: false }
        }
    }

    Column {
        x: 992
        y: 1080 - height - 28
        width: 1920 - 32 - x
        spacing: 8

        Section { text: "VXVIRTUALKEYBOARD" }
        Item {
            width: parent.width
            height: keyboard.height
            VXVirtualKeyboard {
                id: keyboard
                textInput: keyboardTarget
                cursorPosition: keyboardTarget.cursorPosition
                isUpper: true
            }
        }
        TextInput { id: keyboardTarget; visible: false }
    }
}
