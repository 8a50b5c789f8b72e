import QtQuick
import QtQuick.Controls.Basic
import vx4App

// On/off switch: a pill track with a knob at the left, the label to its right.
Switch {
    id: root

    indicator: Rectangle {
        implicitWidth: DpiSettings.scaling(44)
        implicitHeight: DpiSettings.scaling(24)
        x: root.leftPadding
        y: (root.height - height) / 2
        radius: DpiSettings.scaling(12)
        color: root.checked ? Theme.colorGreen : Theme.colorIconSecondary

        Rectangle {
            objectName: "knob"
            width: DpiSettings.scaling(20)
            height: DpiSettings.scaling(20)
            radius: DpiSettings.scaling(10)
            x: root.checked ? parent.width - width - 2 : 2
            y: (parent.height - height) / 2
            color: Theme.colorIconButton

            Behavior on x {
                NumberAnimation { duration: 100 }
            }
        }
    }

    contentItem: Label {
        leftPadding: root.indicator.width + DpiSettings.scaling(12)
        text: root.text
        color: Theme.colorTextPrimary
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(14)
        wrapMode: Text.WordWrap
    }
}
