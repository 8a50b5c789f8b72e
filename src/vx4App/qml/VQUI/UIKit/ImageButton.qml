import QtQuick
import Qt5Compat.GraphicalEffects
import vx4App

// Square icon button with press feedback and a notification badge.
Rectangle {
    id: root

    property string size: "m"
    property string type: ""
    property color enabledColor: Theme.colorBackgroundBasic
    property color pressedColor: Theme.colorBackgroundMain
    property color disabledColor: Theme.colorBackgroundBasic
    property real imageWidth: 0
    property real imageHeight: 0
    property bool coloredImage: false
    property color colorImage: Theme.colorBrand
    required property string source
    property bool isIconDisabled: false
    property int points: 0
    property string pointsType: "dot"
    property color pointsColor: Theme.colorRed

    signal clicked(var mouse)

    readonly property bool _pressed: pointer.containsPress

    width: DpiSettings.scaling(48)
    height: DpiSettings.scaling(48)
    radius: DpiSettings.scaling(8)
    color: !enabled ? disabledColor : (_pressed ? pressedColor : enabledColor)

    Item {
        id: holder
        width: root.imageWidth
        height: root.imageHeight
        x: root.width / 2 - width / 2
        y: root.height / 2 - height / 2

        // The tints and the badge are siblings of the picture, drawn in the
        // same place above it: a child of an effect's source would be drawn
        // into the effect itself.
        Image {
            id: picture
            anchors.fill: parent
            source: root.source
            sourceSize.width: Math.round(Math.max(1, width))
            sourceSize.height: Math.round(Math.max(1, height))
            mipmap: true
            autoTransform: true
            antialiasing: true
        }
        ColorOverlay {
            anchors.fill: picture
            source: picture
            color: root.colorImage
            visible: root.coloredImage && root._pressed
            enabled: visible
        }
        VXNotifyDot {
            z: 50
            x: picture.width - DpiSettings.scaling(7)
            y: -DpiSettings.scaling(2)
            type: root.pointsType
            points: root.points
            color: root.pointsColor
        }
        ColorOverlay {
            width: holder.width
            height: holder.height
            z: 51
            source: picture
            color: Theme.colorIconPrimary
            visible: !Theme.isDark
        }
    }

    MouseArea {
        id: pointer
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: (mouse) => root.clicked(mouse)
    }

    StateGroup {
        state: root.type
        states: [
            State {
                name: "primary"
                PropertyChanges {
                    target: root
                    enabledColor: Theme.colorBackgroundPrimary
                    pressedColor: Theme.colorBackgroundSecondary
                    disabledColor: Theme.colorBackgroundAdditive
                }
            },
            State {
                name: "primary-blue"
                PropertyChanges {
                    target: root
                    enabledColor: Theme.colorBrand
                    pressedColor: Theme.colorBrandDark
                    disabledColor: Theme.colorBackgroundAdditive
                }
            },
            State {
                name: "clear"
                PropertyChanges {
                    target: root
                    enabledColor: "transparent"
                    pressedColor: "transparent"
                    disabledColor: "transparent"
                }
            },
            State {
                name: "stroke-blue"
                PropertyChanges {
                    target: root
                    enabledColor: "transparent"
                    pressedColor: "transparent"
                    disabledColor: "transparent"
                    coloredImage: true
                    colorImage: Theme.colorBrand
                }
            }
        ]
    }

    StateGroup {
        state: root.size
        states: [
            State {
                name: "xl"
                PropertyChanges {
                    target: root
                    width: DpiSettings.scaling(64)
                    height: DpiSettings.scaling(64)
                    imageWidth: DpiSettings.scaling(24)
                    imageHeight: DpiSettings.scaling(24)
                }
            },
            State {
                name: "l"
                PropertyChanges {
                    target: root
                    width: DpiSettings.scaling(56)
                    height: DpiSettings.scaling(56)
                    imageWidth: DpiSettings.scaling(24)
                    imageHeight: DpiSettings.scaling(24)
                }
            },
            State {
                name: "m"
                PropertyChanges {
                    target: root
                    width: DpiSettings.scaling(48)
                    height: DpiSettings.scaling(48)
                }
            },
            State {
                name: "s"
                PropertyChanges {
                    target: root
                    width: DpiSettings.scaling(40)
                    height: DpiSettings.scaling(40)
                    imageWidth: DpiSettings.scaling(20)
                    imageHeight: DpiSettings.scaling(20)
                }
            },
            State {
                name: "xs"
                PropertyChanges {
                    target: root
                    width: DpiSettings.scaling(32)
                    height: DpiSettings.scaling(32)
                    imageWidth: DpiSettings.scaling(20)
                    imageHeight: DpiSettings.scaling(20)
                }
            },
            State {
                name: "xxs"
                PropertyChanges {
                    target: root
                    width: DpiSettings.scaling(20)
                    height: DpiSettings.scaling(20)
                    imageWidth: DpiSettings.scaling(20)
                    imageHeight: DpiSettings.scaling(20)
                }
            }
        ]
    }
}
