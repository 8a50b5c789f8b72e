import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import vx4App

// Modal message dialog: a status picture, a title and a body over a blurred
// and darkened window. It never closes itself: its owner does, from the
// handlers of `accepted` and `rejected`.
Dialog {
    id: root

    property Item backgroundItem: T.ApplicationWindow.contentItem
    property string text: ""
    property string body: ""
    property string acceptText: qsTr("Продолжить")
    property string receiptUuid
    property bool visibleCancel: true
    property bool enableAccept: true
    property bool visibleFooter: true
    property bool isError: false
    property var callback

    function show(title, body, isError) {
        root.text = title
        root.body = body
        root.isError = isError === undefined ? true : isError
        open()
    }

    parent: T.Overlay.overlay
    x: parent ? parent.width / 2 - width / 2 : 0
    y: parent ? parent.height / 2 - height / 2 : 0
    width: Math.min(DpiSettings.scaling(384), (parent ? parent.width : 0) - DpiSettings.scaling(16))
    height: content.implicitHeight
    padding: 0
    modal: true
    dim: true
    closePolicy: Popup.NoAutoClose

    background: Item {}

    // The popup makes its modal layer from a component with itself as the
    // context object; no typed route leads from the layer back to it.
    T.Overlay.modal: ModalBackdrop {
        source: root.backgroundItem // qmllint disable unqualified
    }

    // Built here, not in the deferred property itself, as its parts have ids.
    readonly property Item _content: Column {
        id: content
        width: root.width

        Rectangle {
            id: card
            width: content.width
            height: texts.height + DpiSettings.scaling(48)
            radius: DpiSettings.scaling(12)
            color: Theme.colorBackgroundPrimary

            Column {
                id: texts
                x: DpiSettings.scaling(24)
                y: DpiSettings.scaling(24)
                width: card.width - DpiSettings.scaling(48)
                spacing: DpiSettings.scaling(10)

                Image {
                    objectName: "statusPicture"
                    x: texts.width / 2 - width / 2
                    width: DpiSettings.scaling(32)
                    height: DpiSettings.scaling(32)
                    sourceSize.width: Math.round(width)
                    sourceSize.height: Math.round(height)
                    source: root.isError ? "qrc:/icons/attention-red.svg" : "qrc:/icons/attention-green.svg"
                }

                Item {
                    width: texts.width
                    height: 1
                }

                Label {
                    objectName: "titleLabel"
                    width: texts.width
                    text: root.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.pixelSize: DpiSettings.scaling(18)
                    font.weight: Font.Bold
                    color: Theme.colorTextPrimary
                }

                Label {
                    objectName: "bodyLabel"
                    width: texts.width
                    text: root.body
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.pixelSize: DpiSettings.scaling(14)
                    color: Theme.colorTextPrimary
                }
            }
        }

        DialogFooter {
            objectName: "dialogFooter"
            visible: root.visibleFooter
            acceptText: root.acceptText
            enableAccept: root.enableAccept
            visibleReject: root.visibleCancel
            fullWidthAccept: !root.visibleCancel
            onAccepted: root.accepted()
            onRejected: root.rejected()
        }
    }

    contentItem: root._content
}
