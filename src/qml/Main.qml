import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmate

ApplicationWindow {
    id: window
    width: 1100
    height: 760
    visible: true
    title: "Quillmate"
    color: Theme.background
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize

    Material.theme: Material.Dark
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.background

    Loader {
        id: screenLoader
        anchors.fill: parent
        // A new screen object for every replacement: the replaced one is discarded.
        sourceComponent: {
            const token = Navigator.token // re-evaluate on every replacement
            switch (Navigator.screen) {
            case Navigator.SignIn: return signInComponent
            case Navigator.Chat: return chatComponent
            default: return startingComponent
            }
        }
    }

    Component {
        id: startingComponent
        Item {
            objectName: "startingScreen"
            BusyIndicator {
                objectName: "startupSpinner"
                anchors.centerIn: parent
                running: true
            }
        }
    }
    Component { id: signInComponent; SignInScreen { objectName: "signInScreen" } }
    Component { id: chatComponent; ChatScreen { objectName: "chatScreen" } }
}
