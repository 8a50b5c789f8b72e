import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import vx4App

// Small list of keyboard languages. A click on a row reports its code; the
// owner closes the list and switches the layout.
Popup {
    id: root

    required property var model

    signal clicked(string code)

    width: DpiSettings.scaling(150)
    height: Math.min(width, rows.height)
    padding: 0
    modal: false
    dim: false
    closePolicy: Popup.CloseOnPressOutsideParent

    // Built here, not in the deferred property itself, as its parts have ids.
    readonly property Item _background: Item {
        DropShadow {
            anchors.fill: panel
            source: panel
            radius: 8
            samples: 4
            color: "#80000000"
            horizontalOffset: 0
            verticalOffset: 0
        }
        Rectangle {
            id: panel
            anchors.fill: parent
            radius: 8
            color: "#353535"
        }
    }

    background: root._background

    // Built here, not in the deferred property itself, as its parts have ids.
    readonly property Item _content: Flickable {
        objectName: "languageList"
        contentWidth: width
        contentHeight: rows.height
        interactive: contentHeight > root.height
        clip: false

        Column {
            id: rows
            width: root.width

            Repeater {
                model: root.model

                delegate: Label {
                    id: row

                    required property var modelData

                    width: row.parent ? row.parent.width : 0
                    height: DpiSettings.scaling(25)
                    leftPadding: DpiSettings.scaling(8)
                    verticalAlignment: Text.AlignVCenter
                    color: rowArea.containsPress ? "#4389CB" : "#FFFFFF"
                    text: row.modelData.title

                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        // The popup is reached by its id: a delegate has no
                        // typed way out of its component in Qt 6.4.
                        onClicked: root.clicked(row.modelData.code) // qmllint disable unqualified
                    }
                }
            }
        }
    }

    contentItem: root._content
}
