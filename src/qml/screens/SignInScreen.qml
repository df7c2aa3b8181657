import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillmate
import "../components/signin"

// The screen of a user without a stored API key: sign in through the service's page or GitHub in
// the browser; the key comes back by deep link and the chat screen replaces this one.
Item {
    id: screen

    /// The screen's state (exposed for tests).
    readonly property alias signIn: signInState

    SignInScreenState {
        id: signInState
        objectName: "signInState"
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: Math.max(24, parent.height * 0.12)
        anchors.bottomMargin: 24
        spacing: 16

        Image {
            objectName: "signInLogo"
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Quillmate logo")
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 80
            Layout.preferredWidth: 80
            source: Icons.asset("logo.png")
            fillMode: Image.PreserveAspectFit
            sourceSize.height: 160
            smooth: true
        }

        Label {
            objectName: "signInTitle"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Login & Signup")
            font.bold: true
            font.pixelSize: Theme.titleLargeSize
        }

        TabBar {
            id: tabs
            objectName: "signInTabs"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(480, screen.width - 48)
            Material.background: "transparent"
            onCurrentIndexChanged: signInState.currentTab = currentIndex

            TabButton { objectName: "loginTab"; text: qsTr("Login") }
            TabButton { objectName: "registerTab"; text: qsTr("Register") }
        }

        Label {
            objectName: "signInError"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(480, screen.width - 48)
            visible: text.length > 0
            // A link that could not sign in (not valid, key not kept), else why start-up could not
            // read the stored key.
            text: signInState.errorMessage.length > 0 ? signInState.errorMessage : Navigator.startupError
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.error
        }

        // Without a keyring the key can live in memory for this run instead.
        ColumnLayout {
            objectName: "runOnlyChoice"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(480, screen.width - 48)
            visible: signInState.keyringMissing
            spacing: 4

            CheckBox {
                id: runOnlyCheck
                objectName: "runOnlyCheck"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Keep the key for this run only")
                checked: signInState.keepKeyForThisRunOnly
                onToggled: {
                    signInState.keepKeyForThisRunOnly = checked
                    // The click broke the binding: the state stays the one source.
                    checked = Qt.binding(() => signInState.keepKeyForThisRunOnly)
                }
                Accessible.name: text
                Accessible.description: runOnlyNote.text
            }

            Label {
                id: runOnlyNote
                objectName: "runOnlyNote"
                // A long text's own width would stretch the column: the note keeps the column's.
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(480, screen.width - 48)
                Layout.maximumWidth: Math.min(480, screen.width - 48)
                text: qsTr("This desktop has no keyring to keep your API key safe. With this option, Quillmate keeps the key in memory only: it is never written anywhere and is gone when you quit, so you sign in again at the next start.")
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.text
            }
        }

        StackLayout {
            objectName: "signInPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            AuthSection { objectName: "loginPage"; signIn: screen.signIn }
            AuthSection { objectName: "registerPage"; signIn: screen.signIn }
        }
    }
}
