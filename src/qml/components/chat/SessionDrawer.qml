import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// The session drawer: logo, the stored sessions (pinned first, then newest first, the current
// one highlighted), "New Chat", "Trash", "Settings", then apart "Clear Chat" and "Logout". A
// row's actions rename, pin or delete it.
Drawer {
    id: drawer
    PopupFocusReturn { popup: rowMenu }
    // Focus goes back where it was when this closes.
    PopupFocusReturn { popup: drawer }
    required property ChatScreenState chatState
    readonly property SessionLibrary library: chatState.conversation.library
    signal newChatRequested()
    signal clearChatRequested()
    signal settingsRequested()

    // Wider with the text size, and wide enough for its entries (German ones too), but never
    // more of the window than the chat needs to stay in sight.
    width: Math.min(parent ? parent.width * 0.85 : 400, Math.max(Theme.px(250), Math.ceil(column.implicitWidth)))
    height: parent ? parent.height : 0
    edge: Qt.LeftEdge
    // Material Dark dims with a light overlay in Qt 6.4: darken instead.
    Overlay.modal: Rectangle { color: "#99000000" }

    // Order and titles are read from the session index each time the drawer is drawn.
    onAboutToShow: chatState.sessions.refreshTitles()
    onOpened: chatState.isDrawerOpen = true
    onClosed: chatState.isDrawerOpen = false
    onAboutToHide: chatState.isDrawerOpen = false

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0

        Image {
            objectName: "drawerLogo"
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Quillmate logo")
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            Layout.bottomMargin: 12
            Layout.preferredHeight: 36
            Layout.preferredWidth: 200
            source: Icons.asset("logo.png")
            sourceSize.height: 72
            fillMode: Image.PreserveAspectFit
        }
        MenuSeparator { Layout.fillWidth: true }

        // Rows are made as they scroll into view: a thousand sessions cost a screenful.
        ListView {
            id: sessionList
            objectName: "sessionList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumHeight: Math.max(contentHeight, 1)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: drawer.chatState.sessions
            ScrollBar.vertical: ScrollBar { }
            delegate: SessionRow {
                onOpenRequested: id => {
                    drawer.close()
                    drawer.chatState.startLoadSession(id)
                }
                onActionsRequested: (id, title, pinned, anchor) => {
                    rowMenu.sessionId = id
                    rowMenu.sessionTitle = title
                    rowMenu.pinned = pinned
                    rowMenu.popup(anchor, 0, anchor.height)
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
            objectName: "trashEntry"
            iconName: "trash"
            text: qsTr("Trash")
            onClicked: trashDialog.open()
        }
        DrawerEntry {
            objectName: "settingsEntry"
            iconName: "settings"
            text: qsTr("Settings")
            onClicked: {
                drawer.close()
                drawer.settingsRequested()
            }
        }
        // The destructive entry away from "New Chat", below a separator: a slip of the pointer
        // from one to the other would lose a conversation.
        MenuSeparator { objectName: "destructiveSeparator"; Layout.fillWidth: true }
        DrawerEntry {
            objectName: "clearChatEntry"
            iconName: "delete"
            text: qsTr("Clear Chat")
            onClicked: drawer.clearChatRequested()
        }
        DrawerEntry {
            objectName: "logoutEntry"
            iconName: "logout"
            text: qsTr("Logout")
            onClicked: drawer.chatState.logout()
        }
        Item { Layout.fillHeight: true }
    }

    FittedMenu {
        id: rowMenu
        objectName: "sessionMenu"
        property string sessionId
        property string sessionTitle
        property bool pinned
        MenuItem {
            objectName: "renameItem"
            text: qsTr("Rename")
            onTriggered: renameDialog.start(rowMenu.sessionId, rowMenu.sessionTitle)
        }
        MenuItem {
            objectName: "pinItem"
            text: rowMenu.pinned ? qsTr("Unpin") : qsTr("Pin")
            // Later: the list is re-sorted, which remakes the rows.
            onTriggered: Qt.callLater(drawer.library.setPinned, rowMenu.sessionId, !rowMenu.pinned)
        }
        MenuItem {
            objectName: "deleteItem"
            text: qsTr("Delete")
            // The drawer closes: its modal overlay would keep the "Undo" of the notice from a click.
            onTriggered: {
                drawer.close()
                Qt.callLater(drawer.library.deleteSession, rowMenu.sessionId)
            }
        }
    }

    RenameDialog {
        id: renameDialog
        onRenamed: (id, title) => drawer.library.rename(id, title)
    }
    TrashDialog {
        id: trashDialog
        library: drawer.library
    }
}
