pragma Singleton
import QtQuick

// The colour palette of the whole interface. Fifteen colours switch with the
// palette; they have no value of their own, so a palette name that is neither
// "dark" nor "light" leaves them unset.
QtObject {
    id: root

    property string theme: "dark"
    readonly property bool isDark: theme === "dark"

    // Text
    property color colorTextPrimary
    property color colorTextSecondary
    property color colorTextDisable
    property color colorTextButton: "#FFFFFF"
    property color colorTextDark: "#252525"
    property color colorTextCaption: "#9DA4AE"

    // Backgrounds
    property color colorBackgroundMain
    property color colorBackgroundPrimary
    property color colorBackgroundSecondary
    property color colorBackgroundAdditive
    property color colorBackgroundFieldComment
    property color colorBackgroundCardPay
    property color colorBackgroundBasic
    property color colorBackgroundBurger
    property color colorBackgroundLight: "#9DA4AE"

    // Icons
    property color colorIconPrimary
    property color colorIconSecondary: "#9DA4AE"
    property color colorIconSubsidiary
    property color colorIconButton: "#FFFFFF"
    property color colorIconDisable: "#717171"

    // Lines and selection
    property color colorDivider
    property color colorStrokeDark
    property color colorStrokeLight: "#9DA4AE"
    property color colorSelected: "#1A009CF3"

    // Brand
    property color colorBrand: "#009CF3"
    property color colorBrandDark: "#0579BA"
    property color colorBrandNeutral: "#35B6FF"
    property color colorBrandLight: "#8CD6FF"
    property color colorBrandLigher: "#CAECFF"
    property color colorBrandLightest: "#E3F5FF"

    // Green
    property color colorGreen: "#64CC64"
    property color colorGreenDark: "#31AC31"
    property color colorGreenNeutral: "#7AD67A"
    property color colorGreenLight: "#BBECBB"
    property color colorGreenLigher: "#D8F5D8"
    property color colorGreenLightest: "#EFFCEF"

    // Red
    property color colorRed: "#EC4D74"
    property color colorRedDark: "#B6002D"
    property color colorRedNeutral: "#E40038"
    property color colorRedLight: "#FF9DB6"
    property color colorRedLigher: "#FFE0E8"
    property color colorRedLightest: "#FFECF0"

    // Orange
    property color colorOrange: "#F36E0E"
    property color colorOrangeDark: "#C55300"
    property color colorOrangeNeutral: "#E05E00"
    property color colorOrangeLight: "#FF9B53"
    property color colorOrangeLigher: "#FAE3D2"
    property color colorOrangeLightest: "#FFEDDF"

    default readonly property StateGroup stateGroup: StateGroup {
        state: root.theme
        states: [
            State {
                name: "dark"
                PropertyChanges {
                    target: root
                    colorTextPrimary: "#FFFFFF"
                    colorTextSecondary: "#9DA4AE"
                    colorTextDisable: "#717171"
                    colorBackgroundMain: "#1D1D1D"
                    colorBackgroundPrimary: "#1D1D1D"
                    colorBackgroundSecondary: "#252525"
                    colorBackgroundAdditive: "#404040"
                    colorBackgroundFieldComment: "#1D1D1D"
                    colorBackgroundCardPay: "#353535"
                    colorBackgroundBasic: "#252525"
                    colorBackgroundBurger: "#404040"
                    colorIconPrimary: "#FFFFFF"
                    colorIconSubsidiary: "#717171"
                    colorStrokeDark: "#404040"
                    colorDivider: "#1D1D1D"
                }
            },
            State {
                name: "light"
                PropertyChanges {
                    target: root
                    colorTextPrimary: "#404040"
                    colorTextSecondary: "#404040"
                    colorTextDisable: "#9DA4AE"
                    colorBackgroundMain: "#F2F2F2"
                    colorBackgroundPrimary: "#FFFFFF"
                    colorBackgroundSecondary: "#F2F2F2"
                    colorBackgroundAdditive: "#F2F2F2"
                    colorBackgroundFieldComment: "#EBEDF4"
                    colorBackgroundCardPay: "#EBEDF4"
                    colorBackgroundBasic: "#FFFFFF"
                    colorBackgroundBurger: "#FFFFFF"
                    colorIconPrimary: "#404040"
                    colorIconSubsidiary: "#9DA4AE"
                    colorStrokeDark: "#EBEDF4"
                    colorDivider: "#EBEDF4"
                }
            }
        ]
    }
}
