import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import vx4App

// Single-line text field with a header line, an error line and optional
// icons or a short text at its ends. Any change of the text clears the error.
Column {
    id: root

    property color headerTextColor: Theme.colorTextSecondary
    property string headerText: ""
    property string footerText: ""
    property bool isError: false
    property real fieldHeight: DpiSettings.scaling(56)
    property real fieldRadius: DpiSettings.scaling(8)
    property color backgroundColor: Theme.colorBackgroundBasic
    property string inputMask: ""
    property string beforeIcon: ""
    property string afterIcon: ""
    property string afterText: ""
    property string placeholderText: ""
    property alias echoMode: field.echoMode
    property alias text: field.text
    readonly property bool isEmpty: field.text.trim().length === 0
    readonly property TextField textField: field
    readonly property Label headerLabel: header
    property var beforeComponent: builtinBeforeIcon

    signal beforeIconClicked()
    signal afterIconClicked()
    signal editingFinished()

    function reset() {
        field.clear()
    }

    function close() {
        reset()
        field.focus = false
    }

    spacing: DpiSettings.scaling(4)
    width: DpiSettings.scaling(289)

    // The slot components and the cursor delegate reach the field by id:
    // Qt 6.4 gives a component no typed way out to the document around it.
    Component {
        id: builtinBeforeIcon

        Item {
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)

            Image {
                id: beforeImage
                anchors.fill: parent
                source: root.beforeIcon // qmllint disable unqualified
                sourceSize.width: Math.round(width)
                sourceSize.height: Math.round(height)

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.beforeIconClicked() // qmllint disable unqualified
                }
            }
            ColorOverlay {
                anchors.fill: parent
                source: beforeImage
                color: Theme.colorIconSecondary
                visible: !Theme.isDark
            }
        }
    }

    Component {
        id: afterIconComponent

        Item {
            Image {
                id: afterImage
                source: root.afterIcon // qmllint disable unqualified

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.afterIconClicked() // qmllint disable unqualified
                }
            }
            ColorOverlay {
                anchors.fill: parent
                source: afterImage
                color: Theme.colorIconSecondary
                visible: !Theme.isDark
            }
        }
    }

    Component {
        id: afterTextComponent

        Label {
            text: root.afterText // qmllint disable unqualified
            color: Theme.colorTextPrimary
        }
    }

    Label {
        id: header

        readonly property bool isEmpty: root.headerText.trim().length === 0

        width: root.width
        height: isEmpty ? 0 : DpiSettings.scaling(24)
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(14)
        elide: Text.ElideMiddle
        color: root.headerTextColor
        text: root.headerText
    }

    TextField {
        id: field

        property color selectionColorRGB: Theme.colorBrand

        width: root.width
        height: root.fieldHeight
        leftPadding: root.beforeIcon !== "" ? DpiSettings.scaling(48) : DpiSettings.scaling(12)
        rightPadding: root.afterIcon !== "" || root.afterText !== "" ? DpiSettings.scaling(48) : DpiSettings.scaling(12)
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: DpiSettings.scaling(16)
        inputMask: root.inputMask
        color: Theme.colorTextPrimary
        placeholderText: root.placeholderText
        placeholderTextColor: Theme.colorTextPrimary
        selectionColor: Qt.rgba(selectionColorRGB.r, selectionColorRGB.g, selectionColorRGB.b, 0.2)
        selectedTextColor: Theme.colorTextPrimary

        cursorDelegate: VXCursor {
            cursorVisible: field.cursorVisible // qmllint disable unqualified
            isError: root.isError // qmllint disable unqualified
        }

        background: Rectangle {
            width: root.width
            height: field.height
            radius: root.fieldRadius
            color: root.backgroundColor
            border.width: root.isError || field.activeFocus ? 1 : 0
            border.color: root.isError ? Theme.colorRed : Theme.colorBrand
        }

        onTextChanged: root.isError = false
        onEditingFinished: root.editingFinished()

        Loader {
            id: beforeSlot
            objectName: "beforeSlot"
            x: DpiSettings.scaling(12)
            y: (field.height - height) / 2
            sourceComponent: root.beforeComponent === builtinBeforeIcon
                             ? (root.beforeIcon.length > 0 ? builtinBeforeIcon : null)
                             : (root.beforeComponent ? root.beforeComponent : null)
        }

        Loader {
            id: afterSlot
            objectName: "afterSlot"
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            x: root.width - width - DpiSettings.scaling(12)
            y: (field.height - height) / 2
            sourceComponent: root.afterText !== "" ? afterTextComponent : afterIconComponent
        }
    }

    Label {
        id: errorLine
        objectName: "errorLine"
        width: root.width
        height: root.isError ? DpiSettings.scaling(16) : 0
        visible: root.footerText !== ""
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(12)
        elide: Text.ElideRight
        color: Theme.colorRed
        textFormat: Text.PlainText
        text: root.footerText
    }
}
