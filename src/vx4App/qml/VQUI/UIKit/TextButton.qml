import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import vx4App

// Push button with a caption and optional icons; ten colour types, four sizes.
Rectangle {
    id: root

    property string type: "primary"
    property string size: "l"
    property string beforeIcon: ""
    property string afterIcon: ""
    property string text: "Button"
    property string afterText: ""
    property string fontFamily: "Onest"
    property int fontWeight: 700

    property color enabledColor: Theme.colorBrand
    property color pressedColor: Theme.colorBrandDark
    property color disabledColor: Theme.colorBackgroundAdditive
    property color enabledBorderColor: Theme.colorBrand
    property color disabledBorderColor: "#717171"
    property color enabledTextColor: Theme.colorTextButton
    property color pressedTextColor: Theme.colorTextButton
    property color disabledTextColor: Theme.colorTextDisable

    property int iconSize: DpiSettings.scaling(24)
    property int pixelSize: DpiSettings.scaling(18)
    property int spacing: DpiSettings.scaling(12)
    property int margin: DpiSettings.scaling(24)

    readonly property real contentWidth: 2 * margin + content.width

    signal clicked()

    readonly property bool _pressed: pointer.containsPress
    readonly property color _textColor: !enabled ? disabledTextColor
                                                 : (_pressed ? pressedTextColor : enabledTextColor)

    width: contentWidth
    radius: DpiSettings.scaling(12)
    color: !enabled ? disabledColor : (_pressed ? pressedColor : enabledColor)
    border.width: 0
    border.color: enabled ? enabledBorderColor : disabledBorderColor
    activeFocusOnTab: true

    Row {
        id: content
        spacing: root.spacing
        x: root.width / 2 - width / 2
        y: root.height / 2 - height / 2

        Item {
            width: root.iconSize
            height: root.iconSize
            y: content.height / 2 - height / 2
            visible: root.beforeIcon !== ""

            Image {
                id: beforeImage
                anchors.fill: parent
                source: root.beforeIcon
                sourceSize.width: Math.round(width)
                sourceSize.height: Math.round(height)
                fillMode: Image.PreserveAspectFit
            }
            ColorOverlay {
                anchors.fill: parent
                source: beforeImage
                color: root._textColor
            }
        }

        Label {
            text: root.text
            y: 0
            color: root._textColor
            font.pixelSize: root.pixelSize
            font.family: root.fontFamily
            font.weight: root.fontWeight
        }

        Item {
            width: root.iconSize
            height: root.iconSize
            y: content.height / 2 - height / 2
            visible: root.afterIcon !== ""

            Image {
                id: afterImage
                anchors.fill: parent
                source: root.afterIcon
                sourceSize.width: Math.round(width)
                sourceSize.height: Math.round(height)
                fillMode: Image.PreserveAspectFit
            }
            ColorOverlay {
                anchors.fill: parent
                source: afterImage
                color: root._textColor
            }
        }
    }

    Label {
        x: root.width - width - DpiSettings.scaling(16)
        y: 0
        height: root.height
        text: root.afterText
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: DpiSettings.scaling(16)
        font.weight: Font.Medium
        color: Theme.colorTextPrimary
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            root.forceActiveFocus()
            root.clicked()
        }
    }

    StateGroup {
        state: root.type
        states: [
            State {
                name: "primary"
                PropertyChanges {
                    target: root
                    enabledColor: Theme.colorBrand
                    pressedColor: Theme.colorBrandDark
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorTextButton
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                }
            },
            State {
                name: "secondary"
                PropertyChanges {
                    target: root
                    enabledColor: Theme.colorGreen
                    pressedColor: Theme.colorGreenDark
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorTextButton
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                }
            },
            State {
                name: "ghost"
                PropertyChanges {
                    target: root
                    enabledColor: Theme.colorBackgroundSecondary
                    pressedColor: Theme.colorBrand
                    disabledColor: "#EBEDF4"
                    enabledTextColor: Theme.colorBrand
                    pressedTextColor: Theme.colorBrand
                    disabledTextColor: Theme.colorTextDisable
                }
            },
            State {
                name: "stroke"
                PropertyChanges {
                    target: root
                    enabledColor: "transparent"
                    pressedColor: Theme.colorBrand
                    disabledColor: "transparent"
                    enabledTextColor: Theme.colorBrand
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorBackgroundAdditive
                    border.width: 1
                    enabledBorderColor: Theme.colorBrand
                    disabledBorderColor: Theme.colorBackgroundAdditive
                }
            },
            State {
                name: "clear-white"
                PropertyChanges {
                    target: root
                    enabledColor: "transparent"
                    pressedColor: "transparent"
                    disabledColor: "transparent"
                    enabledTextColor: Theme.colorTextSecondary
                    pressedTextColor: Theme.colorTextSecondary
                    disabledTextColor: Theme.colorTextDisable
                }
            },
            State {
                name: "clear"
                PropertyChanges {
                    target: root
                    enabledColor: "transparent"
                    pressedColor: "transparent"
                    disabledColor: "transparent"
                    enabledTextColor: Theme.colorBrand
                    pressedTextColor: Theme.colorBrandDark
                    disabledTextColor: "#404040"
                }
            },
            State {
                name: "attention"
                PropertyChanges {
                    target: root
                    enabledColor: Theme.colorRed
                    pressedColor: Theme.colorRedDark
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorTextButton
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                    enabledBorderColor: "transparent"
                    disabledBorderColor: "transparent"
                }
            },
            State {
                name: "warning"
                PropertyChanges {
                    target: root
                    enabledColor: Theme.colorOrange
                    pressedColor: Theme.colorOrangeDark
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorTextButton
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                    enabledBorderColor: "transparent"
                    disabledBorderColor: "transparent"
                }
            },
            State {
                name: "attention-stroke"
                PropertyChanges {
                    target: root
                    enabledColor: "transparent"
                    pressedColor: Theme.colorRed
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorRed
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                    border.width: 1
                    enabledBorderColor: Theme.colorRed
                    disabledBorderColor: Theme.colorBackgroundAdditive
                }
            },
            State {
                name: "system"
                PropertyChanges {
                    target: root
                    enabledColor: Theme.colorBackgroundAdditive
                    pressedColor: Theme.colorBackgroundAdditive
                    disabledColor: Theme.colorBackgroundAdditive
                    enabledTextColor: Theme.colorTextButton
                    pressedTextColor: Theme.colorTextButton
                    disabledTextColor: Theme.colorTextDisable
                }
            }
        ]
    }

    StateGroup {
        state: root.size
        states: [
            State {
                name: "l"
                PropertyChanges {
                    target: root
                    height: DpiSettings.scaling(56)
                    iconSize: DpiSettings.scaling(24)
                    pixelSize: DpiSettings.scaling(18)
                    spacing: DpiSettings.scaling(12)
                    margin: DpiSettings.scaling(24)
                }
            },
            State {
                name: "m"
                PropertyChanges {
                    target: root
                    height: DpiSettings.scaling(48)
                    iconSize: DpiSettings.scaling(20)
                    pixelSize: DpiSettings.scaling(16)
                    spacing: DpiSettings.scaling(12)
                    margin: DpiSettings.scaling(20)
                }
            },
            State {
                name: "s"
                PropertyChanges {
                    target: root
                    height: DpiSettings.scaling(40)
                    iconSize: DpiSettings.scaling(18)
                    pixelSize: DpiSettings.scaling(14)
                    spacing: DpiSettings.scaling(8)
                    margin: DpiSettings.scaling(16)
                }
            },
            State {
                name: "xs"
                PropertyChanges {
                    target: root
                    height: DpiSettings.scaling(32)
                    iconSize: DpiSettings.scaling(16)
                    pixelSize: DpiSettings.scaling(12)
                    spacing: DpiSettings.scaling(8)
                    margin: DpiSettings.scaling(12)
                }
            }
        ]
    }
}
