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
    // Rows read their stored titles again each time the drawer is drawn.
    signal refreshTitles()

    width: 250
    height: parent ? parent.height : 0
    edge: Qt.LeftEdge
    // Material Dark dims with a light overlay in Qt 6.4: darken instead.
    Overlay.modal: Rectangle { color: "#99000000" }

    onAboutToShow: refreshTitles()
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
                model: drawer.chatState.sessionIds
                delegate: ItemDelegate {
                    id: row
                    required property string modelData
                    property string title: drawer.chatState.sessionTitle(modelData)
                    objectName: "sessionRow_" + modelData
                    Layout.fillWidth: true
                    text: title
                    onClicked: {
                        drawer.close()
                        drawer.chatState.startLoadSession(modelData)
                    }
                    Connections {
                        target: drawer.chatState
                        function onSessionTitleLoaded(id, title) {
                            if (id === row.modelData)
                                row.title = title
                        }
                    }
                    Connections {
                        target: drawer
                        function onRefreshTitles() { row.title = drawer.chatState.sessionTitle(row.modelData) }
                    }
                }
            }

            DrawerEntry {
                objectName: "newChatEntry"
                iconName: "add"
                text: "New Chat"
                onClicked: drawer.newChatRequested()
            }
            DrawerEntry {
                objectName: "clearChatEntry"
                iconName: "delete"
                text: "Clear Chat"
                onClicked: drawer.clearChatRequested()
            }
            MenuSeparator { Layout.fillWidth: true }
            DrawerEntry {
                objectName: "logoutEntry"
                iconName: "logout"
                text: "Logout"
                onClicked: drawer.chatState.logout()
            }
        }
    }
}
