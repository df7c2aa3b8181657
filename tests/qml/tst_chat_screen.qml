import QtQuick
import QtQuick.Controls
import QtTest
import Quillmate
import QuillmateTest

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
        name: "ChatScreen"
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
        // WCAG's contrast ratio of two colours (their alpha ignored).
        function contrastRatio(a, b) {
            const channel = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            const lum = c => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
            const la = lum(a), lb = lum(b)
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
        }
        function child(name, from) {
            const found = findChild(from || screen, name)
            verify(found, "no item named " + name)
            return found
        }
        function list() { return child("messageList") }
        // `mode` ListView.End brings a tall bubble's action row (at its bottom) into view.
        function bubbleAt(row, mode) {
            const l = list()
            l.positionViewAtIndex(row, mode === undefined ? ListView.Beginning : mode)
            l.forceLayout()
            const item = l.itemAtIndex(row)
            verify(item, "no delegate for row " + row)
            return item
        }
        function loadMessages(messages) {
            TestHelper.saveSession("500", "Loaded", JSON.stringify(messages))
            screen.chatState.startLoadSession("500")
            tryCompare(list(), "count", messages.length)
            waitForRendering(screen)
        }
        function row(name) { return child(name, screen.drawer.contentItem) }
        function openDrawer() {
            mouseClick(child("menuButton"))
            tryCompare(screen.drawer, "opened", true)
        }

        // --- header ---

        function test_selectorsShowCataloguesAndSelection() {
            open()
            const mode = child("modeSelector")
            const model = child("modelSelector")
            compare(mode.count, 4)
            compare(mode.displayText, "Chatbot")
            compare(model.count, 10)
            compare(model.displayText, "Gemini 2")
            compare(mode.width, model.width)
            const names = []
            for (let i = 0; i < mode.count; ++i)
                names.push(mode.textAt(i))
            compare(names, ["Chatbot", "AI Article", "AI Quiz", "AI Image"])
        }

        function test_choosingModeOpensFormEveryTime() {
            open()
            const spy = createTemporaryObject(signalSpy, test, { target: screen.chatState, signalName: "imageModalRequested" })
            const mode = child("modeSelector")
            for (let round = 1; round <= 2; ++round) {
                mouseClick(mode)
                tryCompare(mode.popup, "opened", true)
                const entry = mode.popup.contentItem.itemAtIndex(3)
                verify(entry)
                mouseClick(entry)
                tryCompare(mode.popup, "visible", false)
                compare(spy.count, round)
                compare(mode.displayText, "AI Image")
                keyClick(Qt.Key_Escape) // the image form
                wait(400)
            }
            compare(screen.chatState.selection.selectedMode, "aiImage")
        }

        function test_choosingModelChangesOnlyTheSelection() {
            open()
            const model = child("modelSelector")
            mouseClick(model)
            tryCompare(model.popup, "opened", true)
            mouseClick(model.popup.contentItem.itemAtIndex(2))
            tryCompare(model.popup, "visible", false)
            compare(screen.chatState.selection.selectedModel, "gpt-4")
            compare(model.displayText, "GPT-4")
            compare(screen.chatState.messages.count, 0)
        }

        // --- drawer ---

        function test_drawerListsSessionsAndShiftsFrame() {
            TestHelper.saveSession("100", "First", "[]")
            TestHelper.saveSession("200", "Second", "[]")
            TestHelper.saveSession("300", "Third", "[]")
            open()
            tryCompare(screen.chatState.sessions, "ids", ["100", "200", "300"])
            openDrawer()
            compare(screen.chatState.isDrawerOpen, true)
            const header = child("chatHeader")
            tryCompare(header.parent.anchors, "leftMargin", 250, 1000)
            tryCompare(row("sessionRow_100"), "text", "First")
            tryCompare(row("sessionRow_200"), "text", "Second")
            tryCompare(row("sessionRow_300"), "text", "Third")
            compare(row("drawerLogo").height, 36)
            compare(row("newChatEntry").text, "New Chat")
            compare(row("clearChatEntry").text, "Clear Chat")
            compare(row("logoutEntry").text, "Logout")
            // "Clear Chat" is kept apart from "New Chat": below a separator, not next to it.
            const separator = row("destructiveSeparator")
            verify(row("clearChatEntry").y > separator.y)
            verify(row("newChatEntry").y < separator.y)
            verify(row("clearChatEntry").y - row("newChatEntry").y > 2 * row("newChatEntry").height)

            mouseClick(row("sessionRow_200"))
            tryCompare(screen.drawer, "opened", false)
            tryCompare(screen.chatState.conversation, "sessionId", "200")
            compare(screen.chatState.showSuggestions, false)
            tryCompare(screen.chatState, "isDrawerOpen", false)
            tryCompare(header.parent.anchors, "leftMargin", 0, 1000)
        }

        // --- session library: highlight, rename, delete and undo, pin, trash ---

        function sessionRow(id) { return row("sessionRow_" + id) }
        function rowAt(index) {
            const view = row("sessionList")
            view.forceLayout()
            return view.itemAtIndex(index)
        }
        // Opens a row's action menu and triggers entry `index` (0 rename, 1 pin, 2 delete).
        function rowAction(id, index) {
            mouseClick(findChild(sessionRow(id), "rowActions"))
            const menu = findChild(screen.drawer, "sessionMenu")
            tryCompare(menu, "opened", true)
            const item = menu.itemAt(index)
            mouseClick(item)
            tryCompare(menu, "visible", false)
        }

        function test_currentRowHighlighted() {
            TestHelper.saveSession("100", "First", "[]")
            TestHelper.saveSession("200", "Second", "[]")
            open()
            screen.chatState.startLoadSession("200")
            tryCompare(screen.chatState.conversation, "sessionId", "200")
            openDrawer()
            tryCompare(sessionRow("200"), "highlighted", true)
            compare(sessionRow("100").highlighted, false)
            mouseClick(sessionRow("100"))
            tryCompare(screen.chatState.conversation, "sessionId", "100")
            tryCompare(screen.drawer, "visible", false)
            openDrawer()
            tryCompare(sessionRow("100"), "highlighted", true)
            compare(sessionRow("200").highlighted, false)
        }

        function test_headerShowsOpenConversation_data() {
            return [
                { tag: "stored title", rename: "", shown: "Second", truncated: false },
                { tag: "renamed", rename: "Trip plans", shown: "Trip plans", truncated: false },
                { tag: "long title elided", rename: "A very long conversation title that never fits the header at all, not even on a wide window",
                  shown: "A very long conversation title that never fits the header at all, not even on a wide window", truncated: true },
            ]
        }
        function test_headerShowsOpenConversation(data) {
            TestHelper.saveSession("100", "First", "[]")
            TestHelper.saveSession("200", "Second", "[]")
            open()
            const title = child("conversationTitle")
            screen.chatState.startLoadSession("200")
            tryCompare(screen.chatState.conversation, "sessionId", "200")
            tryCompare(title, "text", "Second")
            if (data.rename !== "")
                screen.chatState.conversation.library.rename("200", data.rename)
            tryCompare(title, "text", data.shown)
            compare(title.truncated, data.truncated)
            // Another conversation opened: the header follows.
            screen.chatState.startLoadSession("100")
            tryCompare(title, "text", "First")
        }

        function test_longTitleElidedWithTooltip() {
            const longTitle = "A very long conversation title that never fits the drawer's width at all"
            TestHelper.saveSession("100", longTitle, "[]")
            open()
            openDrawer()
            const label = findChild(sessionRow("100"), "rowTitle")
            tryCompare(label, "text", longTitle)
            verify(label.truncated)
            compare(sessionRow("100").ToolTip.text, longTitle)
        }

        function test_renameRow_data() {
            return [
                { tag: "new title", given: "Trip plans", shown: "Trip plans" },
                { tag: "empty: stored title", given: "", shown: "First" },
                { tag: "blank: stored title", given: "   ", shown: "First" },
            ]
        }
        function test_renameRow(data) {
            TestHelper.saveSession("100", "First", "[]")
            const document = TestHelper.storedSession("100")
            open()
            openDrawer()
            screen.chatState.conversation.library.rename("100", "Earlier")
            tryCompare(sessionRow("100"), "text", "Earlier")
            rowAction("100", 0)
            const dialog = findChild(screen.drawer, "renameDialog")
            tryCompare(dialog, "opened", true)
            const field = findChild(dialog, "renameField")
            compare(field.text, "Earlier")
            field.text = data.given
            mouseClick(findChild(dialog.footer, "renameSave"))
            tryCompare(dialog, "visible", false)
            tryCompare(sessionRow("100"), "text", data.shown)
            compare(TestHelper.storedSession("100"), document)
        }

        function test_deleteThenUndo() {
            TestHelper.saveSession("100", "First", "[]")
            TestHelper.saveSession("200", "Second", JSON.stringify([{ role: "user", text: "kept words" }]))
            TestHelper.saveSession("300", "Third", "[]")
            open()
            openDrawer()
            tryCompare(screen.chatState.sessions, "count", 3)
            const before = [rowAt(0).sessionId, rowAt(1).sessionId, rowAt(2).sessionId]
            rowAction("200", 2)
            tryCompare(screen.drawer, "visible", false)
            tryCompare(screen.chatState.sessions, "count", 2)
            verify(!findChild(screen.drawer.contentItem, "sessionRow_200"))
            compare(TestHelper.storedSession("200"), "")
            const bar = child("undoNotice")
            tryVerify(() => bar.visible)
            compare(findChild(bar, "noticeText").text, "Conversation deleted")
            const undo = findChild(bar, "noticeAction")
            compare(undo.text, "Undo")
            // Readable on the bar (WCAG AA for its text size).
            const ratio = contrastRatio(undo.contentItem.color, bar.color)
            verify(ratio >= 4.5, "the Undo reads at " + ratio.toFixed(2) + ":1")
            compare(bar.durationMs * 2, 10000)
            mouseClick(undo)
            tryCompare(screen.chatState.sessions, "count", 3)
            verify(!bar.visible)
            openDrawer()
            compare([rowAt(0).sessionId, rowAt(1).sessionId, rowAt(2).sessionId], before)
            tryCompare(sessionRow("200"), "text", "Second")
            verify(TestHelper.storedSession("200").indexOf("kept words") >= 0)
        }

        function test_deleteShownConversationStartsEmpty() {
            TestHelper.saveSession("500", "Loaded", "[]") // listed from the start
            open()
            loadMessages([{ role: "user", text: "hello" }])
            openDrawer()
            rowAction("500", 2)
            tryVerify(() => screen.chatState.conversation.sessionId !== "500")
            compare(screen.chatState.messages.count, 0)
            tryCompare(screen.drawer, "visible", false) // its closing overlay takes clicks
            mouseClick(findChild(child("undoNotice"), "noticeAction"))
            tryCompare(screen.chatState.conversation, "sessionId", "500")
            tryCompare(screen.chatState.messages, "count", 1)
        }

        function test_pinMovesRowToTop() {
            TestHelper.saveSession("100", "First", "[]")
            TestHelper.saveSession("200", "Second", "[]")
            TestHelper.saveSession("300", "Third", "[]")
            open()
            openDrawer()
            tryCompare(screen.chatState.sessions, "count", 3)
            verify(rowAt(0).sessionId !== "100")
            verify(!findChild(sessionRow("100"), "pinMark").visible)
            rowAction("100", 1)
            tryCompare(rowAt(0), "sessionId", "100")
            verify(rowAt(0).pinned)
            verify(findChild(rowAt(0), "pinMark").visible)
            rowAction("100", 1) // unpin
            tryVerify(() => rowAt(0).sessionId !== "100")
        }

        function test_drawerOpensSettings() {
            open()
            openDrawer()
            mouseClick(row("settingsEntry"))
            tryCompare(screen.drawer, "visible", false)
            const sheet = findChild(screen, "settingsSheet")
            verify(sheet)
            tryCompare(sheet, "opened", true)
            sheet.close()
        }

        function test_trashRestoreAndDeleteForever() {
            TestHelper.saveSession("100", "First", "[]")
            TestHelper.saveSession("200", "Second", "[]")
            open()
            openDrawer()
            rowAction("100", 2)
            tryCompare(screen.drawer, "visible", false)
            openDrawer()
            rowAction("200", 2)
            tryCompare(screen.chatState.sessions, "count", 0)
            tryCompare(screen.drawer, "visible", false)
            openDrawer()
            mouseClick(row("trashEntry"))
            const dialog = findChild(screen.drawer, "trashDialog")
            tryCompare(dialog, "opened", true)
            const trashList = findChild(dialog, "trashList")
            tryCompare(trashList, "count", 2)
            const first = findChild(dialog.contentItem, "trashRow_100")
            verify(first)
            compare(first.text, "First")
            mouseClick(findChild(first, "restoreButton"))
            tryCompare(screen.chatState.sessions, "count", 1)
            tryCompare(trashList, "count", 1)
            mouseClick(findChild(findChild(dialog.contentItem, "trashRow_200"), "eraseButton"))
            tryCompare(trashList, "count", 0)
            compare(screen.chatState.sessions.count, 1)
            compare(TestHelper.storedSessionIds(), ["100"])
        }

        function test_newChatDialog_data() {
            return [
                { tag: "cancel", button: "cancelButton", yes: false },
                { tag: "escape", button: "", yes: false },
                { tag: "yes", button: "yesButton", yes: true },
            ]
        }
        function test_newChatDialog(data) {
            open()
            loadMessages([{ role: "user", text: "hello" }, { role: "bot", text: "hi" }])
            openDrawer()
            mouseClick(row("newChatEntry"))
            const dialog = child("newChatDialog")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Start New Chat?")
            compare(dialog.text, "Are you sure you want to start a new chat? This will clear the current chat.")
            if (data.button)
                mouseClick(findChild(dialog.footer, data.button))
            else
                keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            if (data.yes) {
                tryVerify(() => screen.chatState.conversation.sessionId !== "500")
                compare(screen.chatState.messages.count, 0)
                compare(screen.chatState.showSuggestions, true)
                const ids = screen.chatState.sessions.ids
                tryCompare(screen.chatState.sessions, "count", 2)
                compare(screen.chatState.sessions.ids[1], screen.chatState.conversation.sessionId)
                tryCompare(row("sessionRow_" + screen.chatState.conversation.sessionId), "text", "New Chat")
                compare(screen.drawer.opened, true)
            } else {
                compare(screen.chatState.conversation.sessionId, "500")
                compare(screen.chatState.messages.count, 2)
            }
        }

        function test_clearChatDialog_data() {
            return [
                { tag: "cancel", button: "cancelButton", yes: false },
                { tag: "clear", button: "yesButton", yes: true },
            ]
        }
        function test_clearChatDialog(data) {
            TestHelper.saveSession("500", "Loaded", "[]")
            open()
            loadMessages([{ role: "user", text: "hello" }])
            tryCompare(screen.chatState.sessions, "ids", ["500"])
            openDrawer()
            mouseClick(row("clearChatEntry"))
            const dialog = child("clearChatDialog")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Clear Current Chat?")
            compare(dialog.text, "Are you sure you want to clear current chat? This action cannot be undone.")
            compare(findChild(dialog.footer, "yesButton").text, "Clear")
            mouseClick(findChild(dialog.footer, data.button))
            tryCompare(dialog, "visible", false)
            if (data.yes) {
                tryCompare(screen.chatState.messages, "count", 0)
                tryCompare(screen.chatState.sessions, "ids", [])
                tryCompare(screen.drawer, "opened", false)
                compare(TestHelper.storedSession("500"), "")
                compare(screen.chatState.conversation.sessionId, "500")
                compare(screen.chatState.showSuggestions, false)
            } else {
                compare(screen.chatState.messages.count, 1)
                compare(screen.drawer.opened, true)
            }
        }

        // --- export, import and restore (the header's "more" menu) ---
        function test_exchangeMenuOffersItsActions() {
            open()
            mouseClick(child("exchangeMenuButton"))
            tryCompare(child("exchangeMenu"), "opened", true)
            compare(child("exportConversationItem").text, "Export conversation…")
            compare(child("exportAllItem").text, "Export all conversations…")
            compare(child("importItem").text, "Import conversations…")
            compare(child("restoreItem").text, "Restore from backup…")
            mouseClick(child("exportConversationItem"))
            const chooser = child("exportFormatChooser")
            tryCompare(chooser, "opened", true)
            compare(child("exportFormat_md").text, "Markdown (.md, pictures in a folder beside it)")
            compare(child("exportFormat_html").text, "Web page (.html, one file)")
            compare(child("exportFormat_json").text, "JSON (.json)")
            chooser.close()
            tryCompare(chooser, "visible", false)
            mouseClick(child("exchangeMenuButton"))
            tryCompare(child("exchangeMenu"), "opened", true)
            mouseClick(child("restoreItem"))
            const sheet = child("restoreBackupSheet")
            tryCompare(sheet, "opened", true)
            compare(child("noBackupsLabel").visible, true)
            compare(child("noBackupsLabel").text, "There are no backups yet.")
        }

        // The export's save dialog: a save dialog in the documents folder (or the last one used),
        // a filter named for people, the suggested name, the suffix added to a bare name.
        function test_exportSaveDialog_data() {
            return [
                { tag: "html", name: "Trip plans.html", ext: "html", filter: "HTML page (*.html)" },
                { tag: "markdown", name: "Trip plans.md", ext: "md", filter: "Markdown text (*.md)" },
                { tag: "archive", name: "quillmate-conversations.json", ext: "json", filter: "JSON file (*.json)" },
            ]
        }
        function test_exportSaveDialog(data) {
            open()
            const dialog = child("exportSaveDialog")
            TestHelper.requestSaveLocation(data.name, [data.ext])
            tryCompare(dialog, "defaultSuffix", data.ext)
            compare(dialog.fileMode, 2) // Qt.labs.platform FileDialog.SaveFile
            compare(dialog.nameFilters, [data.filter])
            const folder = dialog.folder.toString()
            verify(folder.startsWith("file:///"), folder)
            verify(folder !== "file://" + TestHelper.workingFolder(), "opens in the working folder: " + folder)
            compare(decodeURIComponent(dialog.currentFile.toString()), folder + "/" + data.name)
            DialogFilePicker.cancel()
        }

        function test_logout() {
            open()
            openDrawer()
            mouseClick(row("logoutEntry"))
            tryCompare(Navigator, "screen", Navigator.SignIn)
            compare(TestHelper.logoutRequests(), 1)
        }

        // --- suggestions ---

        function test_suggestionCards() {
            open()
            verify(child("suggestionPanel").visible)
            compare(child("suggestionHeading").text, "Here are some ideas")
            const titles = ["Generate Article", "Generate Quiz", "Generate Image", "Plan My Day",
                            "Brainstorm Ideas", "Fitness Tips", "Learn Something New",
                            "Quick Recipe", "Movie Recommendation"]
            for (const t of titles)
                verify(child("suggestion_" + t).visible, t)

            const quiz = createTemporaryObject(signalSpy, test, { target: screen.chatState, signalName: "quizModalRequested" })
            mouseClick(child("suggestion_Generate Quiz"))
            compare(quiz.count, 1)
            verify(screen.chatState.showSuggestions)
            compare(screen.chatState.composer.text, "")
            keyClick(Qt.Key_Escape) // the quiz form
            wait(400)

            // While a request runs the send declines: the prompt stays in the input.
            TestHelper.setLoading(screen.chatState, true)
            mouseClick(child("suggestion_Plan My Day"))
            compare(screen.chatState.composer.text, "Help me plan my productive day")
            compare(screen.chatState.showSuggestions, false)
            verify(!child("suggestionPanel").visible)
        }

        // --- bubbles ---

        function test_bubblesOfEachKind() {
            open()
            const png = TestHelper.pngBase64(40, 20)
            loadMessages([
                { role: "user", text: "question" },
                { role: "bot", text: "## Title\n\nSome **bold** text", viewMode: "markdown" },
                { role: "bot", text: "plain *text*", viewMode: "raw" },
                { role: "bot", image: png },
                { role: "bot", image: "%%% not base64 %%%" },
                { role: "system", text: "odd role" },
                // A quiz answer or an imported one: no view mode, shown rendered all the same.
                { role: "bot", text: "| a | b |\n|:--|--:|\n| **1** | 2 |" },
            ])
            const user = bubbleAt(0)
            compare(child("userBubble", user).color, Qt.color("#2A2A2A"))
            verify(child("userBubble", user).x > list().width / 2)
            verify(child("editButton", user).visible)
            verify(!findChild(user, "copyButton")) // a question has only its edit button

            const md = bubbleAt(1)
            compare(child("botBubble", md).color, Qt.color("#424242"))
            compare(child("botBubble", md).x, 0)
            verify(child("markdownBody", md))
            compare(child("markdownToggle", md).tip, "Hide Markdown")

            const plain = bubbleAt(2)
            compare(child("plainText", plain).text, "plain *text*")
            compare(child("markdownToggle", plain).tip, "Show Markdown")

            const picture = bubbleAt(3)
            tryCompare(child("messageImage", picture), "status", Image.Ready)
            // Scaled to the bubble's width, keeping its 2:1 shape.
            const shown = child("messageImage", picture)
            tryVerify(() => shown.height > 0)
            fuzzyCompare(shown.width / shown.height, 2, 0.05)
            // The bubble grows to the picture in a later layout pass: wait for it.
            tryVerify(() => child("botBubble", picture).height > shown.height, 2000,
                      "the bubble did not grow to its picture")
            verify(!child("imageError", picture).visible)
            verify(child("downloadButton", picture).visible)

            const broken = bubbleAt(4)
            tryCompare(child("imageError", broken), "visible", true)
            compare(child("imageError", broken).text, "Failed to load image.")
            compare(child("imageError", broken).color, Qt.color("red"))
            verify(child("downloadButton", broken).visible)

            const odd = bubbleAt(5)
            verify(child("botBubble", odd))
            verify(child("copyButton", odd).visible)
            verify(child("moreButton", odd).visible)

            const unmarked = bubbleAt(6)
            verify(child("markdownBody", unmarked))
            verify(!findChild(unmarked, "plainText"))
            compare(child("markdownToggle", unmarked).tip, "Hide Markdown")
            const table = child("markdownText", unmarked)
            compare(table.getText(0, table.length).indexOf("|"), -1)
            verify(table.text.indexOf("align=\"right\"") >= 0, table.text)
        }

        function test_actionRow() {
            open()
            const png = TestHelper.pngBase64(10, 10)
            loadMessages([
                { role: "user", text: "old question" },
                { role: "bot", text: "## Title\n- **bold** [site](x)", viewMode: "markdown" },
                { role: "bot", image: png },
            ])
            const reply = bubbleAt(1)
            mouseClick(child("copyButton", reply))
            compare(TestHelper.clipboardText(), "Title\nbold site")
            tryCompare(child("noticeText"), "text", "Text copied to clipboard!")
            verify(child("noticeBar").visible)

            mouseClick(child("shareButton", reply))
            compare(TestHelper.shares()[0].text, "## Title\n- **bold** [site](x)")

            mouseClick(child("markdownToggle", bubbleAt(1)))
            tryCompare(child("markdownToggle", bubbleAt(1)), "tip", "Show Markdown")
            verify(child("plainText", bubbleAt(1)))

            mouseClick(child("speakButton", bubbleAt(1)))
            tryCompare(screen.chatState.messageActions, "isSpeaking", true)
            compare(child("speakButton", bubbleAt(1)).iconName, "stop")
            compare(TestHelper.ttsCalls().slice(-1)[0], "speak:Title\nbold site")
            mouseClick(child("speakButton", bubbleAt(1)))
            compare(screen.chatState.messageActions.isSpeaking, false)
            compare(child("speakButton", bubbleAt(1)).iconName, "speaker")

            const image = bubbleAt(2, ListView.End)
            mouseClick(child("shareButton", image))
            const shared = TestHelper.shares()[1]
            compare(shared.isFile, true)
            compare(shared.mimeType, "image/png")
            compare(shared.text, "Generated Image from Quillmate")

            const report = createTemporaryObject(signalSpy, test, { target: screen.chatState, signalName: "reportDialogRequested" })
            mouseClick(child("moreButton", image))
            const menu = child("moreMenu", image)
            tryCompare(menu, "opened", true)
            mouseClick(child("reportEntry", image))
            compare(report.count, 1)
            compare(report.signalArguments[0][0], png)
            compare(report.signalArguments[0][1], true)
            keyClick(Qt.Key_Escape) // the report dialog
            wait(400)

            mouseClick(child("moreButton", bubbleAt(1)))
            tryCompare(child("moreMenu", bubbleAt(1)), "opened", true)
            mouseClick(child("likeEntry", bubbleAt(1)))
            tryCompare(child("noticeText"), "text", "You liked this response!")

            mouseClick(child("editButton", bubbleAt(0)))
            compare(screen.chatState.composer.text, "old question")
            compare(screen.chatState.messages.count, 3)
        }

        // The message menu's copy variants: the stored markdown exactly, or the text as shown
        // without markup; the code block's own button copies the code alone.
        function test_copyVariants_data() {
            const answer = "## Steps\n\n1. **Open** [it](https://x.org/p)\n\n```sh\nls   -l\n```\n\n| a | b |\n|:-:|--:|\n| 1 | 2 |"
            const plain = "Steps\n\n1. Open it\n\nls   -l\n\na\tb\n1\t2"
            return [
                { tag: "markdown, rendered", viewMode: "markdown", entry: "copyMarkdownEntry", copied: answer },
                { tag: "plain text, rendered", viewMode: "markdown", entry: "copyPlainTextEntry", copied: plain },
                { tag: "markdown, shown raw", viewMode: "raw", entry: "copyMarkdownEntry", copied: answer },
                { tag: "plain text, shown raw", viewMode: "raw", entry: "copyPlainTextEntry", copied: plain },
                { tag: "plain text, no view mode", viewMode: undefined, entry: "copyPlainTextEntry", copied: plain },
            ]
        }
        function test_copyVariants(data) {
            open()
            const answer = "## Steps\n\n1. **Open** [it](https://x.org/p)\n\n```sh\nls   -l\n```\n\n| a | b |\n|:-:|--:|\n| 1 | 2 |"
            const reply = { role: "bot", text: answer }
            if (data.viewMode !== undefined)
                reply.viewMode = data.viewMode
            loadMessages([{ role: "user", text: "q" }, reply])
            const bubble = bubbleAt(1)
            mouseClick(child("moreButton", bubble))
            tryCompare(child("moreMenu", bubble), "opened", true)
            mouseClick(child(data.entry, bubble))
            compare(TestHelper.clipboardText(), data.copied)
            tryCompare(child("noticeText"), "text", "Text copied to clipboard!")
            tryCompare(child("moreMenu", bubble), "visible", false)
            if (data.viewMode !== "raw") {
                mouseClick(child("codeCopyButton", bubble))
                compare(TestHelper.clipboardText(), "ls   -l")
            }
        }

        // A table or a code line wider than the bubble keeps its width and scrolls sideways
        // inside the bubble: Shift with the wheel, a sideways wheel (touchpad), the arrow keys.
        function test_wideContentScrollsSideways_data() {
            const cells = n => "|" + Array.from({ length: n }, (_, i) => " column " + i + " |").join("") + "\n"
            const rule = n => "|" + Array(n).fill("---|").join("") + "\n"
            const wide = cells(24) + rule(24) + cells(24)
            const longLine = "const x = [" + Array.from({ length: 80 }, (_, i) => "item" + i).join(", ") + "]"
            return [
                { tag: "wide table", text: "Intro\n\n" + wide + "\nAfter", scroller: "wideTable", scrolls: true, lines: 0 },
                { tag: "long code line", text: "```js\nshort\n" + longLine + "\n```", scroller: "codeScroller",
                  scrolls: true, lines: 2 },
                { tag: "narrow table", text: "| a | b |\n|---|---|\n| 1 | 2 |", scroller: "wideTable", scrolls: false, lines: 0 },
                { tag: "short code", text: "```\nok\n```", scroller: "codeScroller", scrolls: false, lines: 1 },
            ]
        }
        function test_wideContentScrollsSideways(data) {
            open()
            loadMessages([{ role: "user", text: "q" }, { role: "bot", text: data.text, viewMode: "markdown" }])
            const reply = bubbleAt(1)
            const bubble = child("botBubble", reply)
            const scroller = child(data.scroller, reply)
            tryVerify(() => scroller.width > 0)
            verify(bubble.width <= list().width, "the bubble is wider than the list")
            verify(scroller.width <= bubble.width)
            compare(scroller.scrolls, data.scrolls)
            compare(child("sideScrollBar", scroller).visible, data.scrolls)
            if (data.lines > 0)
                compare(scroller.piece.lineCount, data.lines) // never wrapped
            if (!data.scrolls) {
                fuzzyCompare(scroller.piece.width, scroller.width, 1)
                return
            }
            // Shown at its full width, not squeezed to the bubble's.
            verify(scroller.piece.width > scroller.width + 100, scroller.piece.width + " in " + scroller.width)
            const x = scroller.width / 2
            const y = scroller.height / 2
            // The plain wheel scrolls the conversation, not the piece.
            mouseWheel(scroller, x, y, 0, -120)
            compare(scroller.offset, 0)
            mouseWheel(scroller, x, y, 0, -120, Qt.NoButton, Qt.ShiftModifier)
            verify(scroller.offset > 0, "Shift with the wheel did not scroll sideways")
            compare(scroller.piece.x, -scroller.offset)
            const afterShift = scroller.offset
            mouseWheel(scroller, x, y, -120, 0)
            verify(scroller.offset > afterShift, "a sideways wheel did not scroll")
            mouseWheel(scroller, x, y, 0, 120, Qt.NoButton, Qt.ShiftModifier)
            mouseWheel(scroller, x, y, 0, 120, Qt.NoButton, Qt.ShiftModifier)
            mouseWheel(scroller, x, y, 0, 120, Qt.NoButton, Qt.ShiftModifier)
            compare(scroller.offset, 0) // never past the start

            scroller.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_End)
            compare(scroller.offset, scroller.maxOffset)
            compare(scroller.maxOffset, Math.ceil(scroller.piece.implicitWidth) - scroller.width)
            keyClick(Qt.Key_Right)
            compare(scroller.offset, scroller.maxOffset) // never past the end
            keyClick(Qt.Key_Home)
            compare(scroller.offset, 0)
            keyClick(Qt.Key_Right)
            compare(scroller.offset, scroller.step)
            keyClick(Qt.Key_Left)
            compare(scroller.offset, 0)
        }

        function test_noticeShowsAboveEverySheet_data() {
            return [
                { tag: "image form", open: () => screen.chatState.chooseMode("aiImage") },
                { tag: "quiz form", open: () => screen.chatState.chooseMode("aiQuiz") },
                { tag: "article form", open: () => screen.chatState.chooseMode("aiArticle") },
                { tag: "configure prompt", open: () => screen.chatState.openConfigurePromptModal() },
                { tag: "quick prompts", open: () => screen.chatState.openPredefinedPromptsModal() },
                { tag: "report dialog", open: () => screen.chatState.reportDialogRequested("some text", false, true) },
                { tag: "review dialog", open: () => screen.chatState.reviewDialogRequested() },
            ]
        }
        function test_noticeShowsAboveEverySheet(data) {
            open()
            data.open()
            wait(400) // the sheet has risen and dims the window
            screen.chatState.noticeRequested("A notice")
            const bar = child("noticeBar")
            tryVerify(() => bar.visible)
            // Drawn on top: where the notice stands, the overlay (sheet, dimming and all) shows
            // the notice's own colour.
            const overlay = screen.Overlay.overlay
            const inside = bar.mapToItem(overlay, 6, bar.height / 2)
            const image = grabImage(overlay)
            verify(Qt.colorEqual(image.pixel(Math.round(inside.x), Math.round(inside.y)), "#323232"),
                   "notice hidden: " + image.pixel(Math.round(inside.x), Math.round(inside.y)))
        }

        function test_longPressShowsTextSheet() {
            open()
            loadMessages([{ role: "bot", text: "long pressed text" }])
            const bubble = child("botBubble", bubbleAt(0))
            mousePress(bubble, 4, 4)
            wait(1000)
            mouseRelease(bubble, 4, 4)
            const sheet = child("textSheet")
            tryCompare(sheet, "opened", true)
            compare(child("sheetText").text, "long pressed text")
            sheet.close()
            tryCompare(sheet, "visible", false)
        }

        function test_longPressOnTheTextItself_data() {
            return [
                { tag: "plain", message: { role: "bot", text: "long pressed text", viewMode: "raw" }, name: "plainText" },
                { tag: "no view mode", message: { role: "bot", text: "long pressed text" }, name: "markdownText" },
                { tag: "markdown", message: { role: "bot", viewMode: "markdown", text: "long pressed text" },
                  name: "markdownText" },
            ]
        }
        function test_longPressOnTheTextItself(data) {
            open()
            loadMessages([data.message])
            const text = child(data.name, bubbleAt(0))
            verify(text)
            mousePress(text, text.width / 2, text.height / 2)
            wait(1000)
            mouseRelease(text, text.width / 2, text.height / 2)
            const sheet = child("textSheet")
            tryCompare(sheet, "opened", true)
            compare(child("sheetText").text, "long pressed text")
            sheet.close()
            tryCompare(sheet, "visible", false)
            // A drag across the text still selects it, and opens no sheet.
            mouseDrag(text, 2, text.height / 2, text.width - 4, 0)
            verify(text.selectedText.length > 0, "nothing selected")
            wait(900)
            verify(!sheet.visible)
        }

        function test_markdownRendersBlocks() {
            open()
            loadMessages([{ role: "bot", viewMode: "markdown",
                            text: "Intro\n\n```\ncode line\n```\n\n<pre>\nhttps://x.org\n</pre>\n\n<b>raw</b>" }])
            const item = bubbleAt(0)
            const body = child("markdownBody", item)
            verify(body.width <= item.bodyMaxWidth)
            verify(findChild(body, "codeBlock"))
            const texts = []
            for (let i = 0; i < body.children.length; ++i) {
                const loaderItem = body.children[i].item
                if (loaderItem && loaderItem.objectName === "markdownText")
                    texts.push(loaderItem.getText(0, loaderItem.length))
            }
            verify(texts.join(" ").indexOf("<b>raw</b>") >= 0, texts.join(" | "))
        }

        function sendText(text) {
            screen.chatState.composer.text = text
            compare(child("messageInput").text, text)
            mouseClick(child("sendButton"))
        }
        function lastBubbleText() {
            const l = list()
            if (l.count === 0)
                return ""
            return screen.chatState.messages.data(screen.chatState.messages.index(l.count - 1, 0), 258) || ""
        }

        // A service that never answers ends in the usual failure message after the timeout, and
        // the next message goes through.
        function test_stalledServiceTimesOut() {
            open()
            TestHelper.setRequestTimeout(1)
            TestHelper.scriptChat("too late", 4000)
            sendText("anyone there?")
            tryVerify(function() { return screen.chatState.isLoading }, 2000)
            tryCompare(list(), "count", 2, 6000)
            compare(lastBubbleText(), "An error occurred. Please try again later.")
            verify(!screen.chatState.isLoading)
            TestHelper.scriptChat("hello back", 0)
            sendText("hello")
            tryCompare(list(), "count", 4, 5000)
            compare(lastBubbleText(), "hello back")
        }

        // The stop button ends the wait quietly: nothing of the answer arrives, and the next
        // message goes out.
        function test_stopButtonEndsTheWait() {
            open()
            TestHelper.scriptChat("too late", 3000)
            verify(!child("stopButton").visible)
            sendText("question")
            tryVerify(function() { return TestHelper.chatRequests() === 1 }, 3000)
            const stop = child("stopButton")
            tryVerify(function() { return stop.visible })
            verify(!child("sendButton").enabled)
            mouseClick(stop)
            tryVerify(function() { return !screen.chatState.isLoading }, 1000)
            verify(!stop.visible)
            wait(100)
            compare(list().count, 1)
            TestHelper.scriptChat("answered", 0)
            sendText("again")
            tryCompare(list(), "count", 3, 5000)
            compare(lastBubbleText(), "answered")
        }

        // A late answer is stored with the conversation that asked, not the one on screen.
        function test_lateAnswerStaysWithItsConversation() {
            open()
            TestHelper.scriptChat("late answer", 1500)
            sendText("first question")
            tryVerify(function() { return TestHelper.chatRequests() === 1 }, 3000)
            const asking = screen.chatState.conversation.sessionId
            wait(5)
            screen.chatState.startNewSessionConfirmed()
            tryVerify(function() { return screen.chatState.conversation.sessionId !== asking }, 2000)
            compare(list().count, 0)
            verify(!screen.chatState.isLoading)
            tryVerify(function() { return TestHelper.storedSession(asking).indexOf("late answer") >= 0 }, 5000)
            compare(list().count, 0)
            screen.chatState.startLoadSession(asking)
            tryCompare(list(), "count", 2, 3000)
            compare(lastBubbleText(), "late answer")
        }

        // The service refusing the key: its words in the conversation, and a notice whose
        // action signs out.
        function test_refusedKeyOffersSignIn() {
            open()
            TestHelper.scriptChat("", 0, 401)
            sendText("hello")
            tryCompare(list(), "count", 2, 5000)
            compare(lastBubbleText(), "Invalid API key. Sign in to Quillmate again.")
            const bar = child("noticeBar")
            tryVerify(function() { return bar.visible })
            compare(child("noticeText").text, "The service did not accept your sign-in. Please sign in again.")
            const action = child("noticeAction")
            verify(action.visible)
            compare(action.text, "Sign in again")
            mouseClick(action)
            tryVerify(function() { return TestHelper.logoutRequests() === 1 }, 3000)
            verify(!bar.visible)
        }

        // A weather or news key of the settings refused: the notice leads to the settings and
        // never signs out (signing in again would not mend that key).
        function test_refusedSettingKeyOffersSettings() {
            open()
            screen.chatState.noticeRequested("Failed to fetch weather: 401")
            const text = "The weather service did not accept the weather key. Check it in the settings."
            screen.chatState.keySettingCheckRequested(text)
            const bar = child("keyNotice")
            tryVerify(() => bar.visible)
            verify(!child("noticeBar").visible, "the earlier notice gives way")
            compare(child("noticeText", bar).text, text)
            const action = child("noticeAction", bar)
            compare(action.text, "Open settings")
            mouseClick(action)
            const sheet = findChild(screen, "settingsSheet")
            verify(sheet)
            tryCompare(sheet, "opened", true)
            sheet.close()
            compare(TestHelper.logoutRequests(), 0)
        }
    }

    Component {
        id: signalSpy
        SignalSpy { }
    }
}
