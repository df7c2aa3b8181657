import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmate

// QuillmateApp: the window, its theme and locale, and the start-up routing view.
ApplicationWindow {
    id: window
    width: 1100
    height: 760
    visible: true
    title: qsTr("Quillmate")
    color: Theme.background
    locale: Qt.locale("en_US")
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize

    Material.theme: Theme.materialTheme
    Material.primary: Theme.primary
    Material.accent: Theme.accent
    Material.foreground: Theme.text
    Material.background: Theme.background

    Behavior on color { ColorAnimation { duration: Theme.themeAnimationMs } }

    FocusRing { objectName: "focusRing" }

    Loader {
        id: screenLoader
        anchors.fill: parent
        sourceComponent: startingComponent
    }

    // A new screen object for every replacement: the replaced one is discarded. Screens load by
    // address, so start-up compiles only the screen it shows (the chat screen with its sheets is
    // the larger part of the module).
    Connections {
        target: Navigator
        function onScreenChanged() { window.showRoutedScreen() }
    }
    Component.onCompleted: showRoutedScreen() // routing may have finished before the window

    function showRoutedScreen() {
        screenLoader.sourceComponent = undefined // discard the replaced screen first
        switch (Navigator.screen) {
        case Navigator.SignIn:
            screenLoader.setSource(Qt.resolvedUrl("screens/SignInScreen.qml"),
                                   { objectName: "signInScreen" })
            break
        case Navigator.Chat:
            screenLoader.setSource(Qt.resolvedUrl("screens/ChatScreen.qml"),
                                   { objectName: "chatScreen" })
            break
        default:
            screenLoader.sourceComponent = startingComponent
        }
    }

    Component {
        id: startingComponent
        Item {
            objectName: "startingScreen"
            // Most starts route at once: the spinner comes only when the wait is long enough to
            // notice, and is loaded by address so that a quick start does not compile it.
            Timer { id: spinnerDelay; interval: 300; running: true }
            Loader {
                id: spinnerLoader
                anchors.centerIn: parent
                source: spinnerDelay.running ? "" : Qt.resolvedUrl("screens/StartingSpinner.qml")
            }
            // A command-line Quillmate (--ask, --import) writes the saved conversations: the
            // window reads them once it has ended.
            Label {
                objectName: "waitingForCommandLabel"
                visible: Navigator.waitingForCommand
                anchors.top: parent.verticalCenter
                anchors.topMargin: 48
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width - 48)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Waiting for another Quillmate command to finish…")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // Said once at start when the saved data could not be read and was set aside.
    Dialog {
        id: startupNotice
        // Focus on "OK" while it is open, and back on the screen's own control after.
        PopupFocusReturn { popup: startupNotice }
        objectName: "startupNoticeDialog"
        title: qsTr("Saved data could not be read")
        anchors.centerIn: Overlay.overlay
        width: Math.min(520, window.width - 48)
        modal: true
        visible: Navigator.startupNotice !== ""
        standardButtons: Dialog.Ok
        closePolicy: Popup.CloseOnEscape
        onClosed: Navigator.clearStartupNotice()
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: Navigator.startupNotice
        }
    }
}
