import QtQuick
import QtQuick.Controls
import QtTest
import Quillmate
import QuillmateTest

// Every dialog and sheet of the chat screen by keyboard alone. Each is opened as a user opens it
// (a shortcut, a menu, a button); focus starts inside it, on its first field or, without one, on
// its default button, with the focus ring shown; Enter does what that button does; Escape
// cancels; and after either, focus is back where it was, so the user can type on at once.
Item {
    id: top
    width: 1000
    height: 720

    Component {
        id: chatComponent
        ChatScreen { anchors.fill: parent }
    }
    FocusRing { id: ring }

    TestCase {
        id: test
        name: "DialogKeys"
        when: windowShown

        property var screen: null
        /// What the opener saw before the dialog opened (a session id, a title).
        property var before: null

        function init() {
            TestHelper.reset()
            before = null
        }
        function cleanup() {
            if (screen)
                screen.destroy()
            screen = null
            wait(0)
        }
        function child(name, from) {
            const found = findChild(from || screen, name)
            verify(found, "no item named " + name)
            return found
        }
        function focused() { return top.Window.activeFocusItem }
        function focusedName() {
            const item = focused()
            return item ? item.objectName : "<none>"
        }
        function isInside(item, ancestor) {
            for (let p = item; p; p = p.parent) {
                if (p === ancestor)
                    return true
            }
            return false
        }
        function tabTo(name) {
            for (let i = 0; i < 80; ++i) {
                if (focusedName() === name)
                    return focused()
                keyClick(Qt.Key_Tab)
            }
            fail("Tab never reached " + name + " (stopped at " + focusedName() + ")")
        }
        function press(name) {
            tabTo(name)
            keyClick(Qt.Key_Space)
        }
        function type(text) {
            for (const c of text)
                keyClick(c)
        }
        function openChat() {
            saveConversation()
            screen = chatComponent.createObject(top)
            verify(screen)
            waitForRendering(screen)
            tryVerify(() => focusedName() === "messageInput", 2000, "the composer has no focus at start")
        }
        // Stored before the screen opens, so that the drawer lists it.
        function saveConversation() {
            TestHelper.saveSession("500", "Pancakes", JSON.stringify([
                { role: "user", text: "How do I make pancakes?" },
                { role: "bot", text: "Flour, milk and eggs." }]))
        }
        function loadConversation() {
            saveConversation()
            screen.chatState.startLoadSession("500")
            tryCompare(screen.chatState.messages, "count", 2)
            waitForRendering(screen)
            child("messageInput").forceActiveFocus()
        }
        function openDrawerEntry(entry) {
            press("menuButton")
            tryCompare(screen.drawer, "opened", true)
            press(entry)
        }
        function chooseMode(index) {
            const mode = child("modeSelector")
            mouseClick(mode)
            tryCompare(mode.popup, "opened", true)
            mouseClick(mode.popup.contentItem.itemAtIndex(index))
        }
        // A menu entry reached with the arrow keys and taken with Enter.
        function chooseFromMenu(menu, entry) {
            tryCompare(menu, "opened", true)
            for (let i = 0; i < 10 && focused() !== entry && !entry.highlighted; ++i)
                keyClick(Qt.Key_Down)
            verify(focused() === entry || entry.highlighted,
                   entry.objectName + " not reached with the arrows: " + focusedName())
            keyClick(Qt.Key_Return)
        }

        // --- how each one opens ---
        function open_newChatButton() {
            before = screen.chatState.conversation.sessionId
            press("newChatButton")
        }
        function open_clearChat() {
            openDrawerEntry("clearChatEntry")
        }
        function open_trash() {
            openDrawerEntry("trashEntry")
        }
        function open_rename() {
            press("menuButton")
            tryCompare(screen.drawer, "opened", true)
            before = findChild(screen.drawer.contentItem, "sessionRow_500").text
            press("rowActions")
            chooseFromMenu(child("sessionMenu"), child("renameItem"))
        }
        function open_search() {
            TestHelper.saveSession("600", "Bread", JSON.stringify([{ role: "user", text: "Bread needs yeast" }]))
            keyClick(Qt.Key_K, Qt.ControlModifier)
        }
        function open_settings() { keyClick(Qt.Key_Comma, Qt.ControlModifier) }
        function open_shortcuts() { keyClick(Qt.Key_F1) }
        function open_article() { chooseMode(1) }
        function open_quiz() { chooseMode(2) }
        function open_image() { chooseMode(3) }
        function open_configure() { press("configurePromptButton") }
        function open_quickPrompts() { press("quickPromptsButton") }
        function open_report() {
            before = TestHelper.formRequests()
            press("moreButton")
            const bubble = child("messageList").itemAtIndex(1)
            chooseFromMenu(child("moreMenu", bubble), child("reportEntry", bubble))
        }
        function open_review() { screen.chatState.reviewDialogRequested() }
        function open_restore() {
            press("exchangeMenuButton")
            chooseFromMenu(child("exchangeMenu"), child("restoreItem"))
        }

        // --- what Enter did ---
        function enter_newChatButton() {
            tryVerify(() => screen.chatState.conversation.sessionId !== before, 2000, "no new conversation")
            compare(screen.chatState.messages.count, 0)
        }
        function escape_newChatButton() {
            compare(screen.chatState.conversation.sessionId, "500")
            compare(screen.chatState.messages.count, 2)
        }
        function enter_clearChat() {
            tryCompare(screen.chatState.messages, "count", 0)
            tryCompare(screen.drawer, "opened", false)
        }
        function escape_clearChat() {
            compare(screen.chatState.messages.count, 2)
            verify(screen.drawer.opened)
        }
        function enter_rename() {
            tryVerify(() => findChild(screen.drawer.contentItem, "sessionRow_500").text === "Crepes", 2000,
                      "not renamed")
        }
        function escape_rename() {
            compare(findChild(screen.drawer.contentItem, "sessionRow_500").text, before)
        }
        function enter_settings() {
            tryVerify(() => child("settingsStatus").text !== "", 2000, "Enter did not save")
        }
        // Every letter starts a search: Enter is for the result of the last one.
        function ready_search() {
            const results = child("searchResults")
            tryVerify(() => results.count === 1 && results.model.sessionIdAt(0) === "600", 5000,
                      "no result for the typed text")
        }
        function enter_search() {
            tryCompare(screen.chatState.conversation, "sessionId", "600")
        }
        function enter_configure() {
            compare(screen.chatState.promptFields.topic, "bamboo")
        }
        function enter_report() {
            tryVerify(() => TestHelper.formRequests() === before + 1, 3000, "no report went out")
        }
        function escape_report() {
            wait(100)
            compare(TestHelper.formRequests(), before)
        }

        function test_enterAndEscape_data() {
            return [
                { tag: "new chat question", open: "newChatButton", popup: "newChatDialog", focusIn: "yesButton",
                  closesOnEnter: true, enter: "newChatButton", escape: "newChatButton", back: "newChatButton" },
                { tag: "clear chat question", open: "clearChat", popup: "clearChatDialog", focusIn: "yesButton",
                  closesOnEnter: true, enter: "clearChat", escape: "clearChat", back: "clearChatEntry",
                  backAfterEnter: "menuButton" },
                { tag: "trash", open: "trash", popup: "trashDialog", focusIn: "trashCloseButton",
                  closesOnEnter: true, back: "trashEntry" },
                { tag: "rename", open: "rename", popup: "renameDialog", focusIn: "renameField", type: "Crepes",
                  closesOnEnter: true, enter: "rename", escape: "rename", back: "rowActions", backAfterEnter: "@drawer" },
                { tag: "search all chats", open: "search", popup: "searchPopup", focusIn: "searchField",
                  type: "yeast", ready: "search", closesOnEnter: true, enter: "search", back: "messageInput" },
                { tag: "settings", open: "settings", popup: "settingsSheet", focusIn: "themeChooser",
                  closesOnEnter: false, enter: "settings", back: "messageInput" },
                { tag: "keyboard shortcuts", open: "shortcuts", popup: "shortcutsSheet", focusIn: "shortcutsCloseButton",
                  closesOnEnter: true, back: "messageInput" },
                { tag: "article form", open: "article", popup: "articleSheet", focusIn: "articleTopicInput",
                  type: ["Rust", "safety"], closesOnEnter: true, back: "modeSelector" },
                { tag: "quiz form", open: "quiz", popup: "quizSheet", focusIn: "quizTopicInput",
                  type: "Planets", closesOnEnter: true, back: "modeSelector" },
                { tag: "image form", open: "image", popup: "imageSheet", focusIn: "imagePromptInput",
                  type: "A cat", closesOnEnter: true, back: "modeSelector" },
                { tag: "configure prompt", open: "configure", popup: "configurePromptSheet", focusIn: "topicInput",
                  type: "bamboo", closesOnEnter: true, enter: "configure", back: "configurePromptButton" },
                { tag: "report", open: "report", popup: "reportDialog", focusIn: "reportReason",
                  type: "wrong", closesOnEnter: true, enter: "report", escape: "report", back: "moreButton" },
                { tag: "rating request", open: "review", popup: "reviewDialog", focusIn: "reviewLater",
                  closesOnEnter: true, back: "messageInput" },
                // No backups yet: nothing to choose, Enter leaves it open.
                { tag: "restore from backup", open: "restore", popup: "restoreBackupSheet", focusIn: "",
                  closesOnEnter: false, back: "exchangeMenuButton" },
            ]
        }
        function test_enterAndEscape(data) {
            TestHelper.scriptChat("Done.", 0)
            openChat()
            loadConversation()
            for (const key of ["Return", "Escape"]) {
                test["open_" + data.open]()
                const popup = child(data.popup)
                tryCompare(popup, "opened", true, 2000, data.tag + " did not open")
                tryVerify(() => focused() && isInside(focused(), popup.contentItem.parent), 2000,
                          data.tag + ": focus is not inside it but on " + focusedName())
                if (data.focusIn !== "") {
                    tryVerify(() => focusedName() === data.focusIn, 2000,
                              data.tag + ": focus is on " + focusedName() + ", not " + data.focusIn)
                    // A text box shows focus with its own accent line and caret; any other control
                    // by the ring.
                    verify(ring.shown || focused().cursorPosition !== undefined,
                           data.tag + ": no focus ring on " + focusedName())
                }
                if (key === "Return") {
                    // Several texts go to the fields one after the other, Tab between them.
                    const texts = data.type ? [].concat(data.type) : []
                    texts.forEach((text, i) => {
                        if (i > 0)
                            keyClick(Qt.Key_Tab)
                        type(text)
                    })
                    if (data.ready)
                        test["ready_" + data.ready]()
                    keyClick(Qt.Key_Return)
                    if (data.closesOnEnter)
                        tryCompare(popup, "opened", false, 2000, data.tag + " stays open after Enter")
                    else
                        verify(popup.opened, data.tag + " closed on Enter")
                    if (data.enter)
                        test["enter_" + data.enter]()
                    if (!data.closesOnEnter) {
                        keyClick(Qt.Key_Escape)
                        tryCompare(popup, "opened", false)
                    }
                    const back = data.backAfterEnter || data.back
                    if (back === "@drawer")
                        tryVerify(() => focused() && isInside(focused(), screen.drawer.contentItem.parent), 2000,
                                  data.tag + ": after Enter focus went to " + focusedName())
                    else
                        tryVerify(() => focusedName() === back, 2000,
                                  data.tag + ": after Enter focus went to " + focusedName() + ", not " + back)
                    // Back to where the Escape round starts.
                    if (screen.drawer.opened) {
                        screen.drawer.close()
                        tryCompare(screen.drawer, "opened", false)
                    }
                    loadConversation()
                } else {
                    keyClick(Qt.Key_Escape)
                    tryCompare(popup, "opened", false, 2000, data.tag + " stays open after Escape")
                    if (data.escape)
                        test["escape_" + data.escape]()
                    tryVerify(() => focusedName() === data.back, 2000,
                              data.tag + ": after Escape focus went to " + focusedName() + ", not " + data.back)
                }
            }
        }

        // In a box of several lines Enter stays a line break; Ctrl+Enter sends the form.
        function test_ctrlEnterInATextBox() {
            openChat()
            open_configure()
            const popup = child("configurePromptSheet")
            tryCompare(popup, "opened", true)
            const box = child("textInput", popup.contentItem)
            box.forceActiveFocus(Qt.TabFocusReason)
            type("one")
            keyClick(Qt.Key_Return)
            type("two")
            verify(popup.opened, "Enter in the text box closed the sheet")
            compare(box.text, "one\ntwo")
            keyClick(Qt.Key_Return, Qt.ControlModifier)
            tryCompare(popup, "opened", false, 2000, "Ctrl+Enter did not save")
            compare(screen.chatState.promptFields.text, "one\ntwo")
            tryVerify(() => focusedName() === "configurePromptButton", 2000, "focus went to " + focusedName())
        }

        // Enter on a button that has focus presses that one, not the default: Cancel cancels.
        function test_enterOnCancelCancels() {
            openChat()
            loadConversation()
            open_newChatButton()
            const dialog = child("newChatDialog")
            tryCompare(dialog, "opened", true)
            tryVerify(() => focusedName() === "yesButton")
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            compare(focusedName(), "cancelButton")
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)
            tryVerify(() => focusedName() === "newChatButton", 2000, "focus went to " + focusedName())
            compare(screen.chatState.conversation.sessionId, "500")
        }
    }
}
