import QtQuick
import QtQuick.Controls.Basic
import vx4App

// Notification badge: a dot, or a pill with the count; hidden at zero.
Loader {
    id: root

    property string type: "label"
    property int points: 0
    property color color: Theme.colorRed

    visible: points > 0
    sourceComponent: type === "dot" ? dotForm : labelForm

    // Each form reads the badge through the loader that holds it.
    Component {
        id: dotForm
        Rectangle {
            id: dot
            readonly property VXNotifyDot host: dot.parent as VXNotifyDot
            x: 1
            y: DpiSettings.scaling(2)
            width: DpiSettings.scaling(6)
            height: DpiSettings.scaling(6)
            radius: height / 2
            color: dot.host ? dot.host.color : "transparent"
        }
    }

    Component {
        id: labelForm
        Label {
            id: badge
            readonly property VXNotifyDot host: badge.parent as VXNotifyDot
            readonly property int points: badge.host ? badge.host.points : 0
            text: badge.points > 99 ? qsTr("99+") : String(badge.points)
            leftPadding: DpiSettings.scaling(5)
            bottomPadding: DpiSettings.scaling(5)
            topPadding: 1
            rightPadding: 0
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: DpiSettings.scaling(10)
            font.weight: Font.DemiBold
            color: Theme.colorTextButton
            background: Rectangle {
                x: 0
                y: 0
                width: badge.contentWidth + DpiSettings.scaling(10)
                height: badge.contentHeight + DpiSettings.scaling(2)
                radius: height / 2
                color: badge.host ? badge.host.color : "transparent"
                border.width: 1
                border.color: Theme.colorTextButton
            }
        }
    }
}
