import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import vx4App

// Binds the display to its point by the point's domain; signs in by itself
// when a domain is already stored.
Page {
    id: root

    signal signed()
    signal secretMenuCalled()

    function validate() {
        if (_login.domain.trim().length === 0) {
            _login.domainInput.isError = true
            return false
        }
        return true
    }

    function domainAuth(domain) {
        _login.isLoading = true
        _login.statusText = ""
        AppCore.dispatch("auth_domain", { "domain": String(domain).trim() }, function (err) {
            _login.isLoading = false
            if (err) {
                _login.statusText = String(err)
                return
            }
            root.signed()
        })
    }

    // What "Войти", Return and Enter do; one sign-in at a time.
    function _userSignIn() {
        if (_login.isLoading)
            return
        if (root.validate())
            root.domainAuth(_login.domain)
    }

    focus: true
    Keys.onReturnPressed: root._userSignIn()
    Keys.onEnterPressed: root._userSignIn()

    Component.onCompleted: {
        const stored = _login.domain.trim()
        if (stored.length > 0)
            root.domainAuth(stored)
    }

    background: PageBackground {}

    Image {
        objectName: "pointLogo"
        x: DpiSettings.scaling(40)
        y: DpiSettings.scaling(40)
        height: DpiSettings.scaling(88)
        width: implicitHeight > 0 ? implicitWidth * height / implicitHeight : 0
        fillMode: Image.PreserveAspectFit
        source: AppCore.authPage.logo
    }

    Column {
        x: DpiSettings.scaling(40)
        y: root.height - height - DpiSettings.scaling(40)
        spacing: DpiSettings.scaling(20)

        Image {
            objectName: "productLogo"
            width: DpiSettings.scaling(201)
            height: DpiSettings.scaling(28)
            sourceSize.width: Math.round(width)
            sourceSize.height: Math.round(height)
            source: "qrc:/icons/logo/vx-logo-queue.svg"

            VXClickCounter {
                objectName: "productLogoCounter"
                onTriggered: root.secretMenuCalled()
            }
        }

        Label {
            objectName: "versionLabel"
            text: qsTr("Версия приложения %1").arg(AppCore.authPage.shortVersionString)
            font.pixelSize: DpiSettings.scaling(14)
            font.weight: Font.Normal
            color: Theme.isDark ? Theme.colorTextCaption : Theme.colorTextButton
        }
    }

    Column {
        id: _side
        width: DpiSettings.scaling(428)
        height: Math.min(root.height - DpiSettings.scaling(16), DpiSettings.scaling(760))
        x: root.width - width - DpiSettings.scaling(8)
        y: (root.height - height) / 2

        SwipeView {
            id: _cards
            objectName: "authCards"
            width: _side.width
            height: _side.height - DpiSettings.scaling(104)
            clip: true
            interactive: false
            currentIndex: 0
            layer.enabled: true
            // The layer sizes its effect to the cards, so the mask follows the
            // effect's own size.
            layer.effect: OpacityMask {
                id: _cardsMask

                maskSource: Rectangle {
                    width: _cardsMask.width
                    height: _cardsMask.height
                    radius: DpiSettings.scaling(8)
                }
            }

            LoginDomainWidget {
                id: _login
                objectName: "loginDomainWidget"
                language: qsTr("Русский")
                domain: AppCore.qmlEnv.domain
                onSignInClicked: root._userSignIn()
                onSelectLanguageClicked: _cards.currentIndex = 1
            }

            LanguageSelectWidget {
                objectName: "languageSelectWidget"
                onBackClicked: _cards.currentIndex = 0
                onLanguageSelected: _cards.currentIndex = 0
            }
        }

        SupportPhoneView {
            width: _side.width
            height: DpiSettings.scaling(104)
            phone: AppCore.authPage.supportPhone
            isLogoutVisible: true
            onExitClicked: Qt.quit()
        }
    }
}
