import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import vx4App

// Full-window dialog that edits a copy of a text field's text with the
// on-screen keyboard, or with the numpad for a field that asks for digits
// only. Enter writes the copy back; the area above the panel and the hide
// icon close without writing. A password field's text is never shown here.
Dialog {
    id: root

    readonly property var keyboardArea: _p.editorArea
    required property var backgroundItem
    property var textInput

    QtObject {
        id: _p

        readonly property var hints: root.textInput ? root.textInput.inputMethodHints : undefined
        readonly property bool useNumpad: hints === Qt.ImhDigitsOnly
        // A field that hides its text must not have it copied into the
        // dialog's plain text area.
        readonly property bool secret: root._isSecret(root.textInput)
        readonly property var editorArea: root._editorFor(root.textInput)
    }

    function _isSecret(field) {
        return !!field && field.echoMode !== undefined && field.echoMode !== TextInput.Normal
    }

    // What the keys type into: the text area, or for a secret field a field
    // of the dialog's own that hides its text as well.
    function _editorFor(field) {
        return _isSecret(field) ? secretEditor.textField : editor.textArea
    }

    function _closeEditing() {
        editor.focus = false
        secretEditor.focus = false
        if (root.textInput)
            root.textInput.focus = false
        close()
    }

    function _writeBackAndClose() {
        if (root.textInput)
            root.textInput.text = _p.editorArea.text
        _closeEditing()
    }

    // A secret typed here is not kept once the dialog is gone.
    onClosed: secretEditor.reset()

    onTextInputChanged: {
        if (!root.textInput)
            return
        const area = _editorFor(root.textInput)
        area.text = root.textInput.text
        area.cursorVisible = true
        area.cursorPosition = area.text.length
    }

    parent: T.Overlay.overlay
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: DpiSettings.scaling(8)
    dim: true
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Item {}

    // The popup makes its dimming layer from a component with itself as the
    // context object; no typed route leads from the layer back to it.
    T.Overlay.modeless: ModalBackdrop {
        source: root.backgroundItem // qmllint disable unqualified
    }

    // Built here, not in the deferred property itself, as its parts have ids.
    readonly property Item _content: Item {
        id: content

        MouseArea {
            objectName: "closeArea"
            width: content.width
            height: content.height - panel.height
            onClicked: root._closeEditing()
        }

        Column {
            id: panel
            width: content.width
            y: content.height - height

            VXTextArea {
                id: editor
                objectName: "keyboardEditor"
                width: panel.width
                visible: !_p.secret
            }

            VXTextInput {
                id: secretEditor
                objectName: "secretEditor"
                width: panel.width
                visible: _p.secret
                echoMode: TextInput.Password
                backgroundColor: Theme.colorBackgroundSecondary
            }

            Item {
                width: panel.width
                height: DpiSettings.scaling(20)
            }

            VXVirtualKeyboard {
                id: keyboard
                objectName: "virtualKeyboard"
                width: panel.width
                visible: !_p.useNumpad
                textInput: _p.editorArea
                cursorPosition: _p.editorArea.cursorPosition
                enableCaps: !(_p.hints === Qt.ImhUppercaseOnly || _p.hints === Qt.ImhLowercaseOnly)
                isForeveUpper: _p.hints === Qt.ImhUppercaseOnly
                onEnterClicked: root._writeBackAndClose()
            }

            VXVirtualNumpad {
                id: numpad
                objectName: "virtualNumpad"
                width: panel.width
                visible: _p.useNumpad
                textInput: _p.editorArea
                cursorPosition: _p.editorArea.cursorPosition
                onEnterClicked: root._writeBackAndClose()
            }

            Item {
                width: panel.width
                height: DpiSettings.scaling(37)

                Image {
                    objectName: "hideKeyboard"
                    x: DpiSettings.scaling(20)
                    anchors.verticalCenter: parent.verticalCenter
                    source: Theme.isDark ? "qrc:/icons/hide-keyboard-grey.svg" : "qrc:/icons/hide-keyboard-white.svg"

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root._closeEditing()
                    }
                }
            }
        }
    }

    contentItem: root._content
}
