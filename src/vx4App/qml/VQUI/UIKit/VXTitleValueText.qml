import QtQuick
import QtQuick.Controls.Basic
import vx4App

// A caption line ("title:") above a value line.
Column {
    id: root

    required property string title
    required property string value
    property int titlePixelSize: DpiSettings.scaling(14)
    property int valuePixelSize: DpiSettings.scaling(16)
    property int titleWeight: Font.Normal
    property int valueWeight: Font.Medium

    spacing: DpiSettings.scaling(4)

    Label {
        text: qsTr("%1:").arg(root.title)
        textFormat: Text.PlainText
        font.pixelSize: root.titlePixelSize
        font.weight: root.titleWeight
        color: Theme.colorTextSecondary
    }

    // Values come from outside (server, machine): never read as markup.
    Label {
        objectName: "valueLabel"
        text: root.value
        textFormat: Text.PlainText
        font.pixelSize: root.valuePixelSize
        font.weight: root.valueWeight
        color: Theme.colorTextPrimary
    }
}
