import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import vx4App

// The support panel sliding in from the right edge over a blurred window.
Dialog {
    id: root

    property Item backgroundItem: T.ApplicationWindow.contentItem
    property string pointName: ""
    property string terminalName: ""
    property string domain: ""
    property string partner: ""
    property string email: ""
    property string versioName: ""
    property string supportPhone: ""
    property var networkInfo
    property bool visibleRemoveButton: false
    property bool visibleExitButton: false
    readonly property alias widget: _widget

    signal openRemoveDialogClicked()
    signal allStopAndRemove()

    function openAnswerDialog() {
        _widget.openAnswerDialog()
    }

    readonly property real _windowWidth: parent ? parent.width : 0

    parent: T.Overlay.overlay
    width: DpiSettings.scaling(428)
    height: DpiSettings.scaling(760)
    x: _windowWidth - width - DpiSettings.scaling(8)
    padding: 0
    modal: true
    dim: true

    background: Item {}

    // The popup makes its modal layer from a component with itself as the
    // context object; no typed route leads from the layer back to it.
    T.Overlay.modal: ModalBackdrop {
        source: root.backgroundItem // qmllint disable unqualified
    }

    enter: Transition {
        NumberAnimation {
            property: "x"
            from: root._windowWidth
            to: root._windowWidth - root.width - DpiSettings.scaling(8)
            duration: 200
            easing.type: Easing.Linear
        }
    }

    exit: Transition {
        NumberAnimation {
            property: "x"
            from: root._windowWidth - root.width - DpiSettings.scaling(8)
            to: root._windowWidth
            duration: 200
            easing.type: Easing.Linear
        }
    }

    // Built here, not in the deferred property itself, as its parts have ids.
    readonly property Item _content: SupportWidget {
        id: _widget
        height: root.height
        pointName: root.pointName
        terminalName: root.terminalName
        domain: root.domain
        partner: root.partner
        email: root.email
        versioName: root.versioName
        supportPhone: root.supportPhone
        networkInfo: root.networkInfo
        visibleRemoveButton: root.visibleRemoveButton
        visibleExitButton: root.visibleExitButton
        onOpenRemoveDialogClicked: root.openRemoveDialogClicked()
        onAllStopAndRemove: root.allStopAndRemove()
        onBackClicked: root.reject()
    }

    contentItem: root._content
}
