import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import vx4App

// Choice box in which the user types: the list shows only the items whose
// text contains the typed text. A click on a row, or closing the list over a
// text equal to an item's text, selects that item; with `saveNotExist` a text
// that matches no item is kept as free input.
Item {
    id: root

    property color backgroundColor: Theme.colorBackgroundSecondary
    readonly property int count: modelCount()
    property int currentIndex: -1
    property string currentText: ""
    property string currentValue: ""
    property bool isError: false
    property bool isSelected: false
    property var model: []
    property double popupHeight: DpiSettings.scaling(260)
    property bool saveNotExist: false
    property int selectedIndex: -1
    property string textRole: "text"
    property alias valueFontSize: field.font.pixelSize
    property string valueRole: "value"

    signal activated()

    readonly property Item _overlay: T.Overlay.overlay

    function modelCount() {
        if (model === undefined || model === null)
            return 0
        if (typeof model.length === "number")
            return model.length
        if (typeof model.count === "number")
            return model.count
        return 0
    }

    function _itemText(item) {
        const text = item ? item[textRole] : undefined
        return text === undefined || text === null ? "" : String(text)
    }

    function filterModel() {
        const typed = field.text
        if (typed === "")
            return model
        const wanted = typed.toLowerCase()
        const result = []
        const n = modelCount()
        for (let i = 0; i < n; ++i) {
            const text = _itemText(model[i]).toLowerCase()
            // A text equal to a whole item shows the whole list again.
            if (text === wanted)
                return model
            if (text.indexOf(wanted) !== -1)
                result.push(model[i])
        }
        return result
    }

    function sameIndex() {
        const wanted = field.text.toLowerCase()
        const n = modelCount()
        for (let i = 0; i < n; ++i) {
            if (_itemText(model[i]).toLowerCase() === wanted)
                return i
        }
        return -1
    }

    function selectIndex(id) {
        const n = modelCount()
        for (let i = 0; i < n; ++i) {
            const item = model[i]
            if (item && item[valueRole] === id)
                return i
        }
        return -1
    }

    function selectItem(index) {
        if (index < 0 || index >= modelCount())
            return
        const item = model[index]
        isSelected = true
        // May open the list and empties currentText and currentValue, which
        // are therefore set after it.
        field.text = _itemText(item)
        currentText = _itemText(item)
        const value = item ? item[valueRole] : undefined
        currentValue = value ? String(value) : ""
        selectedIndex = index
        list.close()
        field.focus = false
        field.cursorPosition = 0
    }

    function applySelection() {
        if (modelCount() > currentIndex && currentIndex !== -1)
            selectItem(currentIndex)
    }

    width: DpiSettings.scaling(289)
    height: DpiSettings.scaling(48)

    Component.onCompleted: applySelection()
    onCurrentIndexChanged: applySelection()
    onModelChanged: applySelection()
    onVisibleChanged: {
        if (visible)
            applySelection()
    }

    Rectangle {
        id: box
        anchors.fill: parent
        color: root.backgroundColor
        radius: DpiSettings.scaling(8)
        border.color: Theme.colorRed
        border.width: root.isError ? 1 : 0

        Image {
            id: arrow
            objectName: "arrow"
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            x: box.width - width - DpiSettings.scaling(8)
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/icons/arrow-down-gray.svg"
            sourceSize.width: Math.round(width)
            sourceSize.height: Math.round(height)
            antialiasing: true
            mipmap: true
            autoTransform: true
            rotation: list.visible ? 180 : 0

            Behavior on rotation {
                NumberAnimation { duration: 150 }
            }

            MouseArea {
                objectName: "arrowArea"
                x: -DpiSettings.scaling(8)
                width: arrow.width + DpiSettings.scaling(16)
                height: arrow.height
                onClicked: {
                    if (list.visible)
                        list.close()
                    else
                        list.open()
                }
            }
        }

        TextField {
            id: field
            objectName: "filterField"
            x: 0
            width: box.width - arrow.width - DpiSettings.scaling(5)
            height: box.height
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.colorTextPrimary
            font.pixelSize: DpiSettings.scaling(16)
            horizontalAlignment: TextInput.AlignLeft
            verticalAlignment: TextInput.AlignVCenter
            opacity: enabled ? 1 : 0.5
            background: Rectangle { color: "transparent" }

            onTextChanged: {
                if (text !== "" && !list.visible)
                    list.open()
                root.currentValue = ""
                root.currentText = ""
            }
            onPressed: {
                if (!list.visible)
                    list.open()
            }
        }
    }

    Popup {
        id: list
        objectName: "filterPopup"
        width: root.width
        height: Math.min(optionList.contentHeight + DpiSettings.scaling(2), root.popupHeight)
        padding: 0
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        enter: null
        exit: null

        background: Rectangle {
            color: Theme.colorBackgroundSecondary
            radius: DpiSettings.scaling(8)
        }

        // Placed on every opening, so the list follows the box if it moved.
        onAboutToShow: {
            const overlay = root._overlay
            if (overlay) {
                list.parent = overlay
                const point = root.mapToItem(overlay, 0, root.height + DpiSettings.scaling(4))
                list.x = point.x
                list.y = point.y
                list.width = root.width
            } else {
                list.y = root.height + DpiSettings.scaling(4)
            }
        }

        onOpened: {
            field.cursorPosition = field.text.length
            field.forceActiveFocus()
            optionList.currentIndex = -1
            root.isSelected = false
        }

        onClosed: {
            if (root.isSelected)
                return
            const previous = root.selectedIndex
            let index = root.sameIndex()
            if (index === -1) {
                if (!root.saveNotExist) {
                    index = previous
                } else {
                    root.isSelected = true
                    root.currentText = field.text
                    root.currentValue = "not_exist"
                    root.selectedIndex = -1
                    field.focus = false
                    field.cursorPosition = 0
                    return
                }
            }
            if (index !== -1 && index < root.modelCount()) {
                root.selectItem(index)
                if (index !== previous)
                    root.activated()
            }
        }

        // Built here, not in the deferred property itself, as the list has an id.
        readonly property Item _options: ListView {
            id: optionList
            objectName: "filterOptions"
            clip: true
            width: list.width
            height: Math.min(contentHeight, root.popupHeight)
            currentIndex: -1
            model: root.filterModel()

            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }

            delegate: VXComboBoxDelegate {
                id: row

                required property var model
                readonly property var item: model.modelData !== undefined ? model.modelData : model

                height: DpiSettings.scaling(48)
                width: row.ListView.view ? row.ListView.view.width : 0
                isCurrentIndex: !!row.ListView.view && row.index === row.ListView.view.currentIndex
                // A delegate reaches the box only by its id: Qt 6.4 gives a
                // list's delegate no typed way out to the control it serves.
                text: root._itemText(row.item) // qmllint disable unqualified

                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        root.selectItem(root.selectIndex(row.item ? row.item[root.valueRole] : undefined)) // qmllint disable unqualified
                        root.activated() // qmllint disable unqualified
                    }
                }
            }
        }

        contentItem: list._options
    }
}
