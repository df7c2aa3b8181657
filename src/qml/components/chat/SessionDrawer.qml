import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// The session drawer: logo, one row per stored session with its title, "New Chat",
// "Clear Chat" and "Logout". No row marks the current session.
Drawer {
    id: drawer
    required property ChatScreenState chatState
    signal newChatRequested()
    signal clearChatRequested()

    width: 250
    height: parent ? parent.height : 0
    edge: Qt.LeftEdge
    // Material Dark dims with a light overlay in Qt 6.4: darken instead.
    Overlay.modal: Rectangle { color: "#99000000" }

    // Rows read their stored titles again each time the drawer is drawn.
    onAboutToShow: chatState.sessions.refreshTitles()
    onOpened: chatState.isDrawerOpen = true
    onClosed: chatState.isDrawerOpen = false
    onAboutToHide: chatState.isDrawerOpen = false

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 0

            Image {
                objectName: "drawerLogo"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                Layout.bottomMargin: 12
                Layout.preferredHeight: 36
                Layout.preferredWidth: 200
                source: "qrc:/assets/logo.png"
                sourceSize.height: 72
                fillMode: Image.PreserveAspectFit
            }
            MenuSeparator { Layout.fillWidth: true }

            Repeater {
                model: drawer.chatState.sessions
                delegate: ItemDelegate {
                    id: row
                    required property string sessionId
                    required property string title
                    objectName: "sessionRow_" + sessionId
                    Layout.fillWidth: true
                    text: title
                    onClicked: {
                        drawer.close()
                        drawer.chatState.startLoadSession(sessionId)
                    }
                }
            }

            DrawerEntry {
                objectName: "newChatEntry"
                iconName: "add"
                text: qsTr("New Chat")
                onClicked: drawer.newChatRequested()
            }
            DrawerEntry {
                objectName: "clearChatEntry"
                iconName: "delete"
                text: qsTr("Clear Chat")
                onClicked: drawer.clearChatRequested()
            }
            MenuSeparator { Layout.fillWidth: true }
            DrawerEntry {
                objectName: "logoutEntry"
                iconName: "logout"
                text: qsTr("Logout")
                onClicked: drawer.chatState.logout()
            }
        }
    }
}
