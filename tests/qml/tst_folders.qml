import QtQuick
import QtQuick.Controls
import QtTest
import Quillmate
import QuillmateTest

// Folders in the drawer: groups with their counts, collapsing (kept for the next screen), pinned
// on top within a group, create, rename and delete (asked, with an undo), "Move to folder ▸",
// drag and drop, the keyboard shortcut, search within a folder, and the names screen readers get.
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
        // The centre of a drop target, as the id of an item and a point in it: "folder:N" (the
        // Nth folder made), "row:ID" (a conversation's row), "noFolder", "logo".
        function targetOf(spec, folders) {
            const kind = spec.split(":")[0]
            const which = spec.split(":")[1]
            // The "No folder" area is laid out once it shows.
            waitForRendering(screen)
            let item = null
            if (kind === "folder")
                item = folderRow(folders[Number(which)])
            else if (kind === "row")
                item = sessionRow(which)
            else if (kind === "noFolder")
                item = row("noFolderDropZone")
            else if (kind === "logo")
                item = row("drawerLogo")
            verify(item, "no target " + spec)
            return item
        }
        // Presses the handle of conversation `id` and moves, with the button held, through the
        // offsets `via` (from the press) to the centre of the item `target()` gives (asked once
        // the drag is under way: the "No folder" area shows only then).
        function dragHandle(id, via, target) {
            const area = findChild(sessionRow(id), "dragArea")
            verify(area, "no handle")
            verify(area.parent.visible, "handle hidden")
            const start = area.mapToItem(top, area.width / 2, area.height / 2)
            mousePress(top, start.x, start.y)
            // Past the drag distance first, straight down.
            for (let step = 1; step <= 3; ++step)
                mouseMove(top, start.x, start.y + step * 6, -1, Qt.LeftButton)
            tryCompare(screen.drawer, "dragSessionId", id)
            for (const offset of via)
                mouseMove(top, start.x + offset[0], start.y + offset[1], -1, Qt.LeftButton)
            const item = target()
            const end = item.mapToItem(top, item.width / 2, item.height / 2)
            const from = { x: start.x + (via.length ? via[via.length - 1][0] : 0),
                           y: start.y + (via.length ? via[via.length - 1][1] : 18) }
            for (let step = 1; step <= 6; ++step) {
                mouseMove(top, from.x + (end.x - from.x) * step / 6, from.y + (end.y - from.y) * step / 6,
                          -1, Qt.LeftButton)
            }
            return end
        }
        // Where each of `ids` is, as "id>folder" (for "nothing else changed").
        function placesOf(ids) {
            return ids.map(id => id + ">" + screen.chatState.sessions.folderOf(id)).join()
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

        // Two folders: "Work" holds First, "Home" nothing; Second and Third are in none.
        function test_dragAndDrop_data() {
            return [
                { tag: "onto a folder's row", from: "200", via: [], to: "folder:1", end: "release", into: 1 },
                { tag: "onto a row in a folder", from: "300", via: [], to: "row:100", end: "release", into: 0 },
                { tag: "from one folder into another", from: "100", via: [], to: "folder:1", end: "release", into: 1 },
                { tag: "out onto \"No folder\"", from: "100", via: [], to: "noFolder", end: "release", into: -1 },
                { tag: "out onto a row in no folder", from: "100", via: [], to: "row:200", end: "release", into: -1 },
                // Sideways first, the way that swipes the drawer shut: the drag keeps the pointer.
                { tag: "sideways across the drawer's edge first", from: "200", via: [[-150, 0], [40, -10]],
                  to: "folder:0", end: "release", into: 0 },
                { tag: "Esc cancels", from: "200", via: [], to: "folder:1", end: "escape" },
                // The rows are made anew under the pointer (a save elsewhere): the drag ends.
                { tag: "rows re-listed meanwhile", from: "200", via: [], to: "folder:1", end: "relist" },
                { tag: "let go over nothing", from: "200", via: [], to: "logo", end: "release" },
                { tag: "let go on its own folder", from: "100", via: [], to: "folder:0", end: "release" },
            ]
        }
        function test_dragAndDrop(data) {
            seedThree()
            open()
            const folders = [library().createFolder("Work"), library().createFolder("Home")]
            library().moveToFolder("100", folders[0])
            openDrawer()
            const before = placesOf(["100", "200", "300"])
            compare(shownRows(), ["[Work 1]", "First", "[Home 0]", "Third", "Second"])
            const fromFolder = screen.chatState.sessions.folderOf(data.from)

            const end = dragHandle(data.from, data.via, () => targetOf(data.to, folders))
            const image = row("dragImage")
            verify(image.visible)
            compare(row("noFolderDropZone").visible, fromFolder !== "")
            // The target lights up, and only a target that would change something (the drags
            // that end otherwise are over one).
            const lit = data.into !== undefined || data.end !== "release"
            if (lit) {
                tryCompare(screen.drawer, "dropping", true)
            } else {
                wait(50)
                compare(screen.drawer.dropping, false)
            }
            const target = targetOf(data.to, folders)
            if (data.to.startsWith("folder:")) {
                compare(target.dropHighlighted, lit)
                compare(findChild(target, "dropHighlight").visible, lit)
            } else if (data.to !== "logo") {
                compare(target.dropHighlighted, lit)
            }

            if (data.end === "escape")
                keyClick(Qt.Key_Escape)
            else if (data.end === "relist")
                screen.chatState.sessions.refreshTitles()
            if (data.end !== "release") {
                tryCompare(image, "visible", false)
                compare(screen.drawer.dropping, false)
            }
            mouseRelease(top, end.x, end.y)
            tryCompare(image, "visible", false)
            compare(row("noFolderDropZone").visible, false)
            // Neither the drag nor its Esc closed the drawer.
            verify(screen.drawer.opened)
            if (data.into === undefined) {
                wait(50)
                compare(placesOf(["100", "200", "300"]), before)
                return
            }
            const expected = data.into < 0 ? "" : folders[data.into]
            tryVerify(() => screen.chatState.sessions.folderOf(data.from) === expected, 5000,
                      "in " + screen.chatState.sessions.folderOf(data.from))
            // Nothing else moved.
            compare(placesOf(["100", "200", "300"]), before.split(",").map(p => p.startsWith(data.from + ">") ? data.from + ">" + expected : p).join())
        }

        function test_noHandleWithoutFolders() {
            seedThree()
            open()
            openDrawer()
            compare(findChild(sessionRow("100"), "dragHandle").visible, false)
            library().createFolder("Work")
            const handle = findChild(sessionRow("100"), "dragHandle")
            tryCompare(handle, "visible", true)
            compare(findChild(handle, "dragArea").Accessible.name, "Drag to a folder")
        }

        // Which folders are closed outlives the screen: a new one (a new list and library over
        // the same store) shows them as they were left, and a deleted folder leaves the set.
        function test_collapsedKeptForTheNextScreen_data() {
            return [
                { tag: "one closed", clicks: [0], shown: ["[Work 1+]", "[Home 1]", "Second", "Third"] },
                { tag: "both closed", clicks: [0, 1], shown: ["[Work 1+]", "[Home 1+]", "Third"] },
                { tag: "closed and opened again", clicks: [0, 0], shown: ["[Work 1]", "First", "[Home 1]", "Second", "Third"] },
            ]
        }
        function test_collapsedKeptForTheNextScreen(data) {
            seedThree()
            open()
            const folders = [library().createFolder("Work"), library().createFolder("Home")]
            library().moveToFolder("100", folders[0])
            library().moveToFolder("200", folders[1])
            openDrawer()
            for (const index of data.clicks) {
                const collapsed = folderRow(folders[index]).collapsed
                mouseClick(folderRow(folders[index]))
                tryVerify(() => folderRow(folders[index]).collapsed !== collapsed)
            }
            tryVerify(() => shownRows().join() === data.shown.join(), 5000, "rows: " + shownRows().join())

            screen.destroy()
            screen = null
            wait(0)
            open()
            openDrawer()
            tryVerify(() => shownRows().join() === data.shown.join(), 5000, "rows again: " + shownRows().join())

            // Deleted and made again under the same name, it comes back open.
            library().deleteFolder(folders[0])
            const again = library().createFolder("Work")
            library().moveToFolder("100", again)
            tryVerify(() => screen.chatState.sessions.rowOfFolder(again) >= 0)
            verify(!folderRow(again).collapsed)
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
