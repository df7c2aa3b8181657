import QtQuick
import QtQuick.Layouts
import Quillmate

// The page under each tab: the two sign-in buttons, one above the other, centred.
Item {
    id: section

    // The screen's SignInScreenState.
    required property QtObject signIn

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        AuthButton {
            objectName: "githubButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            label: qsTr("Continue with GitHub")
            iconComponent: Component { GitHubMarkIcon {} }
            backgroundColor: "black"
            busy: section.signIn.isLaunching
            runAction: () => section.signIn.startSignInWithGitHub()
        }
        AuthButton {
            objectName: "siteButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            label: qsTr("Continue with ") + section.signIn.siteName
            iconComponent: Component { GlobeIcon {} }
            backgroundColor: Theme.siteButton
            busy: section.signIn.isLaunching
            runAction: () => section.signIn.startLaunchLoginPage()
        }
    }
}
