import QtQuick
import QtQuick.Controls
import QtTest
import Quillmate
import QuillmateTest

// Folders in the drawer: groups with their counts, collapsing, pinned on top within a group,
// create, rename and delete (asked, with an undo), "Move to folder ▸", the keyboard shortcut,
// search within a folder, and the names screen readers get.
Item {
    id: top
    width: 1000
    height: 720

    Component {
        id: screenComponent
        ChatScreen { anchors.fill: parent }
    }

    TestCase {
        id: test
        name: "Folders"
        when: windowShown

        property var screen: null

        function init() {
            TestHelper.reset()
        }
        function cleanup() {
            if (screen)
                screen.destroy()
            screen = null
            wait(0)
        }
        function open() {
            screen = screenComponent.createObject(top)
            verify(screen)
            waitForRendering(screen)
            return screen
        }
        function library() { return screen.chatState.conversation.library }
        function child(name, from) {
            const found = findChild(from || screen, name)
            verify(found, "no item named " + name)
            return found
        }
        function row(name) { return child(name, screen.drawer.contentItem) }
        // Rows through the list (not by name: a reset leaves old delegates about until deleted).
        function rowAtIndex(index) {
            verify(index >= 0, "not listed")
            const view = row("sessionList")
            view.positionViewAtIndex(index, ListView.Contain)
            view.forceLayout()
            const entry = view.itemAtIndex(index)
            verify(entry && entry.item, "no delegate for row " + index)
            return entry.item
        }
        function sessionRow(id) { return rowAtIndex(screen.chatState.sessions.rowOf(id)) }
        function folderRow(id) { return rowAtIndex(screen.chatState.sessions.rowOfFolder(id)) }
        function openDrawer() {
            mouseClick(child("menuButton"))
            tryCompare(screen.drawer, "opened", true)
        }
        // The drawer's rows as text: "[name n]" for a folder ("+" when collapsed), "title*" pinned.
        function shownRows() {
            const view = row("sessionList")
            const out = []
            for (let i = 0; i < view.count; ++i) {
                view.positionViewAtIndex(i, ListView.Contain)
                view.forceLayout()
                const entry = view.itemAtIndex(i)
                if (entry.isFolder)
                    out.push("[" + entry.folderName + " " + entry.folderCount + (entry.collapsed ? "+" : "") + "]")
                else
                    out.push(entry.title + (entry.pinned ? "*" : ""))
            }
            return out
        }
        function seedThree() {
            TestHelper.saveSession("100", "First", "[]")
            TestHelper.saveSession("200", "Second", "[]")
            TestHelper.saveSession("300", "Third", "[]")
        }
        function menuItem(menu, name) {
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                if (item && item.objectName === name)
                    return item
            }
            fail("no menu item " + name)
        }
        function triggerFromMenu(menuName, itemName) {
            const menu = findChild(screen.drawer, menuName)
            tryCompare(menu, "opened", true)
            const item = menuItem(menu, itemName)
            mouseClick(item)
            tryCompare(menu, "visible", false)
        }

        function test_groupsWithCountsAndPinnedOnTop() {
            seedThree()
            TestHelper.saveSession("400", "Fourth", "[]")
            open()
            const work = library().createFolder("Work")
            library().createFolder("Empty")
            library().moveToFolder("100", work)
            library().moveToFolder("300", work)
            library().setPinned("100", true)
            library().setPinned("200", true)
            openDrawer()
            tryCompare(screen.chatState.sessions, "count", 4)
            compare(shownRows(), ["[Work 2]", "First*", "Third", "[Empty 0]", "Second*", "Fourth"])
            const folder = folderRow(work)
            compare(findChild(folder, "folderCount").text, "2")
            compare(folder.Accessible.name, "Folder Work, 2 conversations, expanded")
            compare(findChild(folder, "folderActions").Accessible.name, "Folder actions")
            // Set in under their folder's name.
            verify(sessionRow("300").leftPadding > sessionRow("200").leftPadding)
        }

        function test_collapseByClickAndKeys() {
            seedThree()
            open()
            const work = library().createFolder("Work")
            library().moveToFolder("100", work)
            openDrawer()
            compare(shownRows(), ["[Work 1]", "First", "Third", "Second"])
            mouseClick(folderRow(work))
            tryCompare(screen.chatState.sessions, "count", 3)
            tryVerify(() => shownRows().join() === ["[Work 1+]", "Third", "Second"].join(), 5000, "rows: " + shownRows().join())
            compare(screen.chatState.sessions.rowOf("100"), -1)
            tryCompare(folderRow(work).Accessible, "name", "Folder Work, 1 conversations, collapsed")
            // Right opens it, Left closes it again, from the keyboard.
            const folder = folderRow(work)
            folder.forceActiveFocus()
            keyClick(Qt.Key_Right)
            tryVerify(() => shownRows().join() === ["[Work 1]", "First", "Third", "Second"].join())
            folderRow(work).forceActiveFocus()
            keyClick(Qt.Key_Left)
            tryVerify(() => shownRows().join() === ["[Work 1+]", "Third", "Second"].join())
        }

        function test_createFromDrawer_data() {
            return [
                { tag: "new name", name: "Reisen", saved: true },
                { tag: "blank", name: "   ", saved: false },
                { tag: "taken", name: "Work", saved: false },
            ]
        }
        function test_createFromDrawer(data) {
            seedThree()
            open()
            library().createFolder("Work")
            openDrawer()
            mouseClick(row("newFolderEntry"))
            const dialog = findChild(screen.drawer, "folderNameDialog")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "New Folder")
            const field = findChild(dialog, "folderNameField")
            compare(field.Accessible.name, "Folder name")
            field.text = data.name
            const save = findChild(dialog.footer, "folderNameSave")
            compare(save.enabled, data.saved)
            compare(findChild(dialog, "folderNameTaken").visible, data.tag === "taken")
            if (!data.saved) {
                mouseClick(findChild(dialog.footer, "folderNameCancel"))
                tryCompare(dialog, "visible", false)
                compare(screen.chatState.sessions.folders.length, 1)
                return
            }
            mouseClick(save)
            tryCompare(dialog, "visible", false)
            tryCompare(screen.chatState.sessions.folders, "length", 2)
            compare(screen.chatState.sessions.folders[1].name, "Reisen")
        }

        function test_renameFolder() {
            seedThree()
            open()
            const work = library().createFolder("Work")
            openDrawer()
            mouseClick(findChild(folderRow(work), "folderActions"))
            triggerFromMenu("folderMenu", "renameFolderItem")
            const dialog = findChild(screen.drawer, "folderNameDialog")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Rename Folder")
            const field = findChild(dialog, "folderNameField")
            compare(field.text, "Work")
            // Its own name is not "taken".
            verify(findChild(dialog.footer, "folderNameSave").enabled)
            field.text = "Arbeit"
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)
            tryCompare(findChild(folderRow(work), "folderName"), "text", "Arbeit")
        }

        function test_deleteAsksThenUndo() {
            seedThree()
            open()
            const work = library().createFolder("Work")
            library().moveToFolder("100", work)
            library().moveToFolder("200", work)
            openDrawer()
            // "Cancel" keeps it.
            mouseClick(findChild(folderRow(work), "folderActions"))
            triggerFromMenu("folderMenu", "deleteFolderItem")
            const dialog = findChild(screen.drawer, "deleteFolderDialog")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Delete Folder?")
            mouseClick(findChild(dialog, "cancelButton"))
            tryCompare(dialog, "visible", false)
            compare(screen.chatState.sessions.folders.length, 1)

            mouseClick(findChild(folderRow(work), "folderActions"))
            triggerFromMenu("folderMenu", "deleteFolderItem")
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_Return)
            tryCompare(screen.drawer, "visible", false)
            tryCompare(screen.chatState.sessions.folders, "length", 0)
            // Nothing deleted with it.
            compare(screen.chatState.sessions.count, 3)
            const bar = child("undoNotice")
            tryVerify(() => bar.visible)
            compare(findChild(bar, "noticeText").text, "Folder deleted")
            mouseClick(findChild(bar, "noticeAction"))
            tryCompare(screen.chatState.sessions.folders, "length", 1)
            openDrawer()
            compare(shownRows()[0], "[Work 2]")
            compare(screen.chatState.sessions.folderOf("100"), work)
            compare(screen.chatState.sessions.folderOf("200"), work)
            compare(screen.chatState.sessions.folderOf("300"), "")
        }

        function test_moveByContextMenu() {
            seedThree()
            open()
            const work = library().createFolder("Work")
            const home = library().createFolder("Home")
            openDrawer()
            // Entries 0-2 stay rename, pin, delete.
            mouseClick(findChild(sessionRow("200"), "rowActions"))
            const rowMenu = findChild(screen.drawer, "sessionMenu")
            tryCompare(rowMenu, "opened", true)
            compare(rowMenu.itemAt(2).objectName, "deleteItem")
            compare(menuItem(rowMenu, "moveItem").text, "Move to folder ▸")
            mouseClick(menuItem(rowMenu, "moveItem"))
            const moveMenu = findChild(screen.drawer, "moveMenu")
            tryCompare(moveMenu, "opened", true)
            compare(menuItem(moveMenu, "moveOutItem").enabled, false)
            mouseClick(menuItem(moveMenu, "moveTo_" + home))
            tryCompare(moveMenu, "visible", false)
            tryVerify(() => screen.chatState.sessions.folderOf("200") === home)
            tryVerify(() => shownRows().join() === ["[Work 0]", "[Home 1]", "Second", "Third", "First"].join())

            // Its own folder is checked; "No folder" takes it out.
            mouseClick(findChild(sessionRow("200"), "rowActions"))
            tryCompare(rowMenu, "opened", true)
            mouseClick(menuItem(rowMenu, "moveItem"))
            tryCompare(moveMenu, "opened", true)
            verify(menuItem(moveMenu, "moveTo_" + home).checked)
            verify(!menuItem(moveMenu, "moveTo_" + work).checked)
            mouseClick(menuItem(moveMenu, "moveOutItem"))
            tryVerify(() => screen.chatState.sessions.folderOf("200") === "")
        }

        function test_moveIntoANewFolder() {
            seedThree()
            open()
            openDrawer()
            mouseClick(findChild(sessionRow("300"), "rowActions"))
            triggerFromMenu("sessionMenu", "moveItem")
            const moveMenu = findChild(screen.drawer, "moveMenu")
            tryCompare(moveMenu, "opened", true)
            mouseClick(menuItem(moveMenu, "moveToNewItem"))
            const dialog = findChild(screen.drawer, "folderNameDialog")
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_P)
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)
            tryCompare(screen.chatState.sessions.folders, "length", 1)
            compare(screen.chatState.sessions.folders[0].name, "p")
            compare(screen.chatState.sessions.folderOf("300"), screen.chatState.sessions.folders[0].folderId)
        }

        function test_shortcutMovesTheShownConversation() {
            seedThree()
            open()
            const work = library().createFolder("Work")
            screen.chatState.startLoadSession("200")
            tryCompare(screen.chatState.conversation, "sessionId", "200")
            verify(screen.shortcuts.table.sequences("moveToFolder").indexOf("Ctrl+Shift+M") >= 0)
            keySequence("Ctrl+Shift+M")
            const moveMenu = findChild(screen.drawer, "moveMenu")
            tryCompare(moveMenu, "opened", true)
            compare(moveMenu.sessionId, "200")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryVerify(() => screen.chatState.sessions.folderOf("200") === work)
        }

        function test_shortcutMovesTheFocusedRow() {
            seedThree()
            open()
            const work = library().createFolder("Work")
            openDrawer()
            sessionRow("100").forceActiveFocus()
            keySequence("Ctrl+Shift+M")
            const moveMenu = findChild(screen.drawer, "moveMenu")
            tryCompare(moveMenu, "opened", true)
            compare(moveMenu.sessionId, "100")
            moveMenu.close()
        }

        function test_searchWithinAFolder() {
            TestHelper.saveSession("100", "Paris trip", "[]")
            TestHelper.saveSession("200", "Paris office", "[]")
            TestHelper.saveSession("300", "Rome trip", "[]")
            open()
            const trips = library().createFolder("Trips")
            library().moveToFolder("100", trips)
            library().moveToFolder("300", trips)
            keySequence("Ctrl+K")
            const popup = findChild(screen, "searchPopup")
            tryCompare(popup, "opened", true)
            const box = findChild(popup.contentItem, "searchFolder")
            verify(box.visible)
            compare(box.Accessible.name, "Search in")
            compare(box.displayText, "All chats")
            popup.field.text = "paris"
            tryCompare(popup.resultList, "count", 2)
            box.currentIndex = 1
            box.activated(1)
            compare(box.displayText, "Trips")
            tryCompare(popup.searchState, "folderId", trips)
            tryCompare(popup.resultList, "count", 1)
            compare(popup.searchState.results.sessionIdAt(0), "100")
            // Deleting the folder meanwhile brings every chat back.
            library().deleteFolder(trips)
            tryCompare(popup.searchState, "folderId", "")
            tryCompare(popup.resultList, "count", 2)
            verify(!box.visible)
        }
    }
}
