import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// The session drawer: logo, the folders (each with its conversations, collapsible) above the
// conversations in none (pinned first within a group, then newest first, the current one
// highlighted), "New Chat", "New Folder", "Trash", "Settings", then apart "Clear Chat" and
// "Logout". A row's actions rename, pin, delete it or move it to a folder; a folder's rename or
// delete it. With folders, a conversation's handle drags it onto a folder (or onto a row of one),
// or out of every folder onto "No folder" or a row in none; Esc or a drop elsewhere leaves it.
Drawer {
    id: drawer
    PopupFocusReturn { popup: rowMenu }
    PopupFocusReturn { popup: folderMenu }
    PopupFocusReturn { popup: moveMenu }
    // Focus goes back where it was when this closes.
    PopupFocusReturn { popup: drawer }
    required property ChatScreenState chatState
    readonly property SessionLibrary library: chatState.conversation.library
    signal newChatRequested()
    signal clearChatRequested()
    signal settingsRequested()

    /// Opens the "Move to folder" menu for `sessionId` (the keyboard's way), over its row when
    /// it is in sight.
    function openMoveMenu(sessionId) {
        if (drawer.chatState.sessions.ids.indexOf(sessionId) < 0)
            return false
        moveMenu.sessionId = sessionId
        if (opened) {
            popUpMoveMenu()
        } else {
            // Once open: the opening drawer takes the focus, which the menu needs for its keys.
            pendingMoveMenu = true
            open()
        }
        return true
    }
    property bool pendingMoveMenu: false
    function popUpMoveMenu() {
        const row = sessionList.rowItem(moveMenu.sessionId)
        moveMenu.popup(row ? row : sessionList, 0, row ? row.height : 0)
    }
    // Window shortcuts do not reach into the open drawer: it takes the move shortcut itself.
    ShortcutListModel { id: shortcutTable }
    Shortcut {
        objectName: "drawerMoveToFolderShortcut"
        sequences: shortcutTable.sequences("moveToFolder")
        enabled: drawer.opened
        onActivated: drawer.openMoveMenu(drawer.focusedOrShownSession())
    }
    /// The session of the focused row, else the one shown.
    function focusedOrShownSession() {
        for (let item = drawer.contentItem.Window.activeFocusItem; item; item = item.parent) {
            if (item.isFolder === false && item.sessionId)
                return item.sessionId
        }
        return drawer.chatState.conversation.sessionId
    }

    // A conversation on its way to a folder ("" when none), the folder it is in, and the folder
    // under the pointer ("" for none: valid while dropHovered).
    property string dragSessionId: ""
    property string dragFromFolder: ""
    property bool dropHovered: false
    property string dropFolderId: ""
    /// True while a drop would move the dragged conversation: rows of `dropFolderId` light up.
    readonly property bool dropping: dragSessionId !== "" && dropHovered && dropFolderId !== dragFromFolder
    // Where the keyboard focus was before the drag took it (for Esc).
    property Item focusBeforeDrag: null

    function prepareDrag(row, title, x, y) {
        const at = row.mapToItem(dragImage.parent, 0, 0)
        dragImage.x = at.x
        dragImage.y = at.y
        dragImage.width = row.width
        dragImage.height = row.height
        dragImage.title = title
        dragImage.Drag.hotSpot = Qt.point(x, y)
    }
    function startDrag(sessionId) {
        focusBeforeDrag = drawer.contentItem.Window.activeFocusItem
        dragFromFolder = chatState.sessions.folderOf(sessionId)
        dropHovered = false
        dragSessionId = sessionId
        // Esc must reach the drag before the drawer closes on it.
        dragKeys.forceActiveFocus()
    }
    /// Ends a drag: `drop` moves the conversation where the pointer is, if anywhere.
    function endDrag(drop) {
        if (dragSessionId === "")
            return
        if (drop)
            dragImage.Drag.drop()
        dragSessionId = ""
        dropHovered = false
        if (focusBeforeDrag)
            focusBeforeDrag.forceActiveFocus()
        focusBeforeDrag = null
    }
    function dropInto(folderId) {
        if (dragSessionId === "" || folderId === dragFromFolder)
            return false
        // Later: the move re-lists the rows, this drop area's among them.
        Qt.callLater(drawer.library.moveToFolder, dragSessionId, folderId)
        return true
    }

    // Wider with the text size, and wide enough for its entries (German ones too), but never
    // more of the window than the chat needs to stay in sight.
    width: Math.min(parent ? parent.width * 0.85 : 400, Math.max(Theme.px(250), Math.ceil(column.implicitWidth)))
    height: parent ? parent.height : 0
    edge: Qt.LeftEdge
    // Material Dark dims with a light overlay in Qt 6.4: darken instead.
    Overlay.modal: Rectangle { color: "#99000000" }

    // Order and titles are read from the session index each time the drawer is drawn.
    onAboutToShow: chatState.sessions.refreshTitles()
    onOpened: {
        chatState.isDrawerOpen = true
        if (pendingMoveMenu) {
            pendingMoveMenu = false
            popUpMoveMenu()
        }
    }
    onClosed: {
        chatState.isDrawerOpen = false
        endDrag(false)
    }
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

        // At start the saved conversations may still be read: a quiet line stands in for them.
        Label {
            objectName: "sessionsOpeningLabel"
            visible: !drawer.chatState.storeReady
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            wrapMode: Text.Wrap
            color: Theme.text
            opacity: 0.7
            text: qsTr("Opening your conversations…")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // Rows are made as they scroll into view: a thousand sessions cost a screenful.
        ListView {
            id: sessionList
            objectName: "sessionList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // As tall as its rows, up to the room there is: the spacer below takes only what the
            // list leaves (two items that fill would share the room half and half).
            Layout.preferredHeight: contentHeight
            Layout.maximumHeight: Math.max(contentHeight, 1)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: drawer.chatState.sessions
            ScrollBar.vertical: ScrollBar { }
            function rowItem(sessionId) {
                const index = model.rowOf(sessionId)
                if (index < 0)
                    return null
                positionViewAtIndex(index, ListView.Contain)
                const entry = itemAtIndex(index)
                return entry ? entry.item : null
            }
            // A folder's row or a conversation's, by the row's kind.
            delegate: Loader {
                id: entry
                required property bool isFolder
                required property string sessionId
                required property string title
                required property bool pinned
                required property bool current
                required property string folderId
                required property string folderName
                required property int folderCount
                required property bool collapsed
                width: ListView.view ? ListView.view.width : implicitWidth
                sourceComponent: isFolder ? folderComponent : sessionComponent
                readonly property bool dropHighlighted: drawer.dropping && drawer.dropFolderId === folderId

                // A conversation dropped on a folder's row, or on a row of a conversation in that
                // folder (or in none), goes there.
                DropArea {
                    objectName: "dropArea"
                    anchors.fill: parent
                    keys: [dragImage.dragKey]
                    onEntered: {
                        drawer.dropFolderId = entry.folderId
                        drawer.dropHovered = true
                    }
                    onExited: drawer.dropHovered = false
                    onDropped: drop => {
                        if (drawer.dropInto(entry.folderId))
                            drop.accept(Qt.MoveAction)
                    }
                }

                Component {
                    id: sessionComponent
                    SessionRow {
                        id: sessionRow
                        sessionId: entry.sessionId
                        title: entry.title
                        pinned: entry.pinned
                        current: entry.current
                        dragTarget: drawer.chatState.sessions.folders.length > 0 ? dragImage : null
                        dropHighlighted: entry.dropHighlighted
                        onDragPressed: (id, title, x, y) => drawer.prepareDrag(sessionRow, title, x, y)
                        onDragStarted: id => drawer.startDrag(id)
                        onDragReleased: (id, canceled) => drawer.endDrag(!canceled)
                        // Inside a folder, set in under its name.
                        leftPadding: entry.folderId !== "" ? 32 : 16
                        onOpenRequested: id => {
                            drawer.close()
                            drawer.chatState.startLoadSession(id)
                        }
                        onActionsRequested: (id, title, pinned, anchor) => {
                            rowMenu.sessionId = id
                            rowMenu.sessionTitle = title
                            rowMenu.pinned = pinned
                            rowMenu.anchor = anchor
                            rowMenu.popup(anchor, 0, anchor.height)
                        }
                    }
                }
                Component {
                    id: folderComponent
                    FolderRow {
                        folderId: entry.folderId
                        folderName: entry.folderName
                        folderCount: entry.folderCount
                        collapsed: entry.collapsed
                        dropHighlighted: entry.dropHighlighted
                        onToggleRequested: (id, collapse) => Qt.callLater(drawer.chatState.sessions.setCollapsed, id, collapse)
                        onActionsRequested: (id, name, anchor) => {
                            folderMenu.folderId = id
                            folderMenu.folderName = name
                            folderMenu.popup(anchor, 0, anchor.height)
                        }
                    }
                }
            }
        }

        // Out of every folder: shown while a conversation in one is dragged.
        Rectangle {
            id: noFolderZone
            objectName: "noFolderDropZone"
            readonly property bool dropHighlighted: drawer.dropping && drawer.dropFolderId === ""
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 4
            Layout.preferredHeight: 44
            visible: drawer.dragSessionId !== "" && drawer.dragFromFolder !== ""
            radius: 4
            color: dropHighlighted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.25) : "transparent"
            border.color: dropHighlighted ? Theme.accent : Theme.icon
            border.width: dropHighlighted ? 2 : 1
            Accessible.role: Accessible.StaticText
            Accessible.name: noFolderLabel.text
            RowLayout {
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    name: "folder"
                    crossed: true
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                }
                Label {
                    id: noFolderLabel
                    text: qsTr("No folder")
                    color: Theme.text
                }
            }
            DropArea {
                anchors.fill: parent
                keys: [dragImage.dragKey]
                onEntered: {
                    drawer.dropFolderId = ""
                    drawer.dropHovered = true
                }
                onExited: drawer.dropHovered = false
                onDropped: drop => {
                    if (drawer.dropInto(""))
                        drop.accept(Qt.MoveAction)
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
            objectName: "newFolderEntry"
            iconName: "folder"
            text: qsTr("New Folder")
            onClicked: folderDialog.startNew("")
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

    // What the pointer carries while a conversation is dragged: its title, over the rows.
    Rectangle {
        id: dragImage
        objectName: "dragImage"
        readonly property string dragKey: "application/x-quillmate-session"
        property string title
        z: 10
        visible: Drag.active
        color: Theme.surface
        opacity: 0.92
        radius: 4
        border.color: Theme.accent
        border.width: 1
        Drag.active: drawer.dragSessionId !== ""
        Drag.keys: [dragKey]
        Drag.supportedActions: Qt.MoveAction
        Drag.proposedAction: Qt.MoveAction
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 8
            Icon {
                name: "drag"
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
            Label {
                Layout.fillWidth: true
                text: dragImage.title
                elide: Text.ElideRight
                color: Theme.text
            }
        }
    }
    // Rows made anew (a save elsewhere re-lists them) take the pressed handle with them: the
    // drag would hang in the air.
    Connections {
        target: drawer.chatState.sessions
        function onModelReset() { drawer.endDrag(false) }
    }
    // Takes the keyboard during a drag: Esc ends it where it began (and leaves the drawer open).
    Item {
        id: dragKeys
        objectName: "dragKeys"
        Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape && drawer.dragSessionId !== ""
        Keys.onEscapePressed: drawer.endDrag(false)
    }
    // Near the list's top or bottom edge a drag scrolls it, to reach folders out of sight.
    Timer {
        interval: 30
        repeat: true
        running: drawer.dragSessionId !== "" && sessionList.contentHeight > sessionList.height
        onTriggered: {
            const y = dragImage.mapToItem(sessionList, 0, dragImage.Drag.hotSpot.y).y
            const edge = 32
            let step = 0
            if (y < edge && y > -edge)
                step = -8
            else if (y > sessionList.height - edge && y < sessionList.height + edge)
                step = 8
            if (step === 0)
                return
            const top = sessionList.originY
            const bottom = sessionList.originY + sessionList.contentHeight - sessionList.height
            sessionList.contentY = Math.max(top, Math.min(bottom, sessionList.contentY + step))
        }
    }

    FittedMenu {
        id: rowMenu
        objectName: "sessionMenu"
        property string sessionId
        property string sessionTitle
        property bool pinned
        property Item anchor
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
        MenuItem {
            objectName: "moveItem"
            text: qsTr("Move to folder ▸")
            onTriggered: Qt.callLater(() => {
                moveMenu.sessionId = rowMenu.sessionId
                if (rowMenu.anchor)
                    moveMenu.popup(rowMenu.anchor, 0, rowMenu.anchor.height)
                else
                    moveMenu.popup(sessionList)
            })
        }
    }

    // Where a conversation can go: each folder (its own one checked), out of its folder, or a
    // new folder made for it.
    FittedMenu {
        id: moveMenu
        objectName: "moveMenu"
        property string sessionId
        // Read again whenever the folders change (a move refreshes them).
        readonly property string currentFolder: sessionId !== "" && drawer.chatState.sessions.folders
                                                ? drawer.chatState.sessions.folderOf(sessionId) : ""
        Instantiator {
            model: drawer.chatState.sessions.folders
            delegate: MenuItem {
                required property var modelData
                objectName: "moveTo_" + modelData.folderId
                text: modelData.name
                checkable: true
                checked: moveMenu.currentFolder === modelData.folderId
                onTriggered: {
                    // A click toggles the mark; it shows where the conversation is instead.
                    checked = Qt.binding(() => moveMenu.currentFolder === modelData.folderId)
                    Qt.callLater(drawer.library.moveToFolder, moveMenu.sessionId, modelData.folderId)
                }
            }
            onObjectAdded: (index, object) => moveMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => moveMenu.removeItem(object)
        }
        MenuSeparator { }
        MenuItem {
            objectName: "moveOutItem"
            text: qsTr("No folder")
            enabled: moveMenu.currentFolder !== ""
            onTriggered: Qt.callLater(drawer.library.moveToFolder, moveMenu.sessionId, "")
        }
        MenuItem {
            objectName: "moveToNewItem"
            text: qsTr("New Folder…")
            onTriggered: folderDialog.startNew(moveMenu.sessionId)
        }
    }

    FittedMenu {
        id: folderMenu
        objectName: "folderMenu"
        property string folderId
        property string folderName
        MenuItem {
            objectName: "renameFolderItem"
            text: qsTr("Rename")
            onTriggered: folderDialog.startRename(folderMenu.folderId, folderMenu.folderName)
        }
        MenuItem {
            objectName: "deleteFolderItem"
            text: qsTr("Delete")
            onTriggered: {
                deleteFolderDialog.folderId = folderMenu.folderId
                deleteFolderDialog.text = qsTr("Delete the folder \"%1\"? Its conversations stay, outside any folder.")
                                              .arg(folderMenu.folderName)
                deleteFolderDialog.open()
            }
        }
    }

    FolderNameDialog {
        id: folderDialog
        library: drawer.library
    }
    ConfirmDialog {
        id: deleteFolderDialog
        objectName: "deleteFolderDialog"
        property string folderId
        title: qsTr("Delete Folder?")
        yesText: qsTr("Delete")
        // The drawer closes: its modal overlay would keep the "Undo" of the notice from a click.
        onAnswered: yes => {
            if (!yes)
                return
            drawer.close()
            Qt.callLater(drawer.library.deleteFolder, folderId)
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
