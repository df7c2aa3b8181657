import QtQuick
import QtQuick.Controls
import QtTest
import Quillmate
import QuillmateTest

// The whole app by keyboard alone: the sign-in screen's controls in tab order, then the chat
// screen: a message typed and sent, its answer announced while focus stays in the composer, and
// every sheet, dialog and menu the screen offers opened from its control, kept focus inside
// while open, closed with Escape, and focus back on that control.
Item {
    id: top
    width: 1000
    height: 720

    Component {
        id: signInComponent
        SignInScreen { anchors.fill: parent }
    }
    Component {
        id: chatComponent
        ChatScreen { anchors.fill: parent }
    }
    FocusRing { id: ring }

    TestCase {
        id: test
        name: "KeyboardJourney"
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
        // Tab (or Shift+Tab) until `name` has focus; every stop is recorded in `stops`.
        function tabTo(name, backwards, stops) {
            for (let i = 0; i < 80; ++i) {
                if (focusedName() === name)
                    return focused()
                keyClick(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier)
                if (stops)
                    stops.push(focusedName())
            }
            fail("Tab never reached " + name + " (stopped at " + focusedName() + ")")
        }
        function popupItemOf(popup) { return popup.contentItem.parent }
        // The popup named `name`, or (with no name) the screen's one popup that is open.
        function popupNamed(name) {
            if (name)
                return child(name)
            let open = null
            tryVerify(() => {
                open = screen.shortcuts.popups.find(p => p && p.opened && p.objectName !== "findBar")
                return open !== undefined && open !== null
            }, 2000, "no popup opened")
            return open
        }
        // Tab keeps focus inside the open popup, whichever way it goes.
        function verifyFocusTrapped(popup, label) {
            tryVerify(() => focused() && isInside(focused(), popupItemOf(popup)), 2000,
                      label + ": focus is not inside it once open (" + focusedName() + ")")
            for (const backwards of [false, true]) {
                for (let i = 0; i < 12; ++i) {
                    keyClick(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier)
                    verify(focused() && isInside(focused(), popupItemOf(popup)),
                           label + ": Tab left the open popup for " + focusedName())
                }
            }
        }
        function closeWithEscape(popup, opener, label) {
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "opened", false, 2000, label + " stays open after Escape")
            tryVerify(() => focused() === opener, 2000,
                      label + ": focus went to " + focusedName() + ", not back to " + opener.objectName)
        }
        function pressFocused() { keyClick(Qt.Key_Space) }

        function openChat() {
            compare(Navigator.screen, Navigator.Chat)
            screen = chatComponent.createObject(top)
            verify(screen)
            waitForRendering(screen)
            tryVerify(() => focusedName() === "messageInput", 2000, "the composer has no focus at start")
        }
        function sendByKeyboard(text) {
            for (const c of text)
                keyClick(c)
            keyClick(Qt.Key_Return)
        }

        // --- sign-in screen ---

        function test_signInControlsInTabOrder() {
            Navigator.showSignIn()
            screen = signInComponent.createObject(top)
            waitForRendering(screen)
            const stops = []
            tabTo("githubButton", false, stops)
            verify(focused().visualFocus)
            tabTo("siteButton", false, stops)
            // The tabs are reachable and switch pages from the keyboard.
            tabTo("registerTab", false, stops)
            pressFocused()
            compare(child("signInTabs").currentIndex, 1)
            tabTo("loginTab", true, stops)
            pressFocused()
            compare(child("signInTabs").currentIndex, 0)
            // Signing in happens in the browser and comes back by link; the helper stands in for
            // it, and the chat screen opens with focus in the composer.
            TestHelper.reset()
            screen.destroy()
            screen = null
            openChat()
        }

        // --- chat screen ---

        function test_messageSentAndAnswerAnnouncedWithFocusKept() {
            TestHelper.scriptChat("Forty-two.", 50)
            openChat()
            sendByKeyboard("Hello")
            tryVerify(() => TestHelper.chatRequests() === 1, 5000, "no chat request went out")
            tryCompare(child("answerStatus").announcer, "text", "Quillmate: Forty-two.", 5000)
            compare(focusedName(), "messageInput")
            compare(child("answerStatus").Accessible.name, "Quillmate: Forty-two.")
        }

        function test_everyControlReachableByTab() {
            TestHelper.scriptChat("An answer.", 0)
            openChat()
            sendByKeyboard("Hi")
            tryCompare(child("messageList"), "count", 2)
            const wanted = ["menuButton", "modeSelector", "modelSelector", "searchButton", "exchangeMenuButton",
                            "headerMenuButton", "newChatButton", "attachButton", "configurePromptButton",
                            "quickPromptsButton", "voiceButton", "sendButton", "copyButton", "speakButton",
                            "moreButton"]
            const stops = []
            for (let i = 0; i < 60; ++i) {
                keyClick(Qt.Key_Tab)
                stops.push(focusedName())
                if (focusedName() === "messageInput")
                    break
            }
            compare(focusedName(), "messageInput", "Tab does not come back round to the composer: " + stops)
            for (const name of wanted)
                verify(stops.indexOf(name) >= 0, name + " is not in the tab order: " + stops)
        }

        // Each popup the chat screen opens, from the control that opens it.
        function test_popups_data() {
            return [
                { tag: "conversations drawer", opener: "menuButton", popup: "sessionDrawer" },
                { tag: "search all chats", opener: "searchButton", popup: "searchPopup" },
                { tag: "settings menu", opener: "headerMenuButton", popup: "headerMenu" },
                { tag: "export menu", opener: "exchangeMenuButton", popup: "exchangeMenu" },
                { tag: "new chat question", opener: "newChatButton", popup: "newChatDialog" },
                { tag: "configure prompt", opener: "configurePromptButton", popup: "" },
                { tag: "quick prompts", opener: "quickPromptsButton", popup: "" },
            ]
        }
        function test_popups(data) {
            openChat()
            const opener = tabTo(data.opener)
            pressFocused()
            const popup = popupNamed(data.popup)
            tryCompare(popup, "opened", true, 2000, data.tag + " did not open from the keyboard")
            verifyFocusTrapped(popup, data.tag)
            closeWithEscape(popup, opener, data.tag)
        }

        // Sheets opened from entries of an open popup: focus goes back to the entry's popup
        // opener once all is closed, the first level through its own return.
        function test_sheetsFromMenus_data() {
            return [
                { tag: "settings sheet", opener: "headerMenuButton", menu: "headerMenu", entry: "settingsMenuItem",
                  popup: "settingsSheet" },
                { tag: "shortcuts sheet", opener: "headerMenuButton", menu: "headerMenu", entry: "shortcutsMenuItem",
                  popup: "shortcutsSheet" },
                { tag: "trash", opener: "menuButton", menu: "sessionDrawer", entry: "trashEntry", popup: "trashDialog" },
                { tag: "clear chat question", opener: "menuButton", menu: "sessionDrawer", entry: "clearChatEntry",
                  popup: "clearChatDialog" },
            ]
        }
        function test_sheetsFromMenus(data) {
            openChat()
            const opener = tabTo(data.opener)
            pressFocused()
            const menu = child(data.menu)
            tryCompare(menu, "opened", true)
            const entry = child(data.entry)
            const stops = []
            for (let i = 0; i < 20 && focused() !== entry; ++i) {
                keyClick(Qt.Key_Tab)
                stops.push(focusedName())
            }
            if (focused() !== entry) {
                // Menus move with the arrow keys rather than Tab.
                for (let i = 0; i < 20 && focused() !== entry && !entry.highlighted; ++i)
                    keyClick(Qt.Key_Down)
            }
            verify(focused() === entry || entry.highlighted, data.entry + " not reached by keyboard: " + stops)
            // A focused entry presses with Space like any button; a highlighted menu entry with Return.
            keyClick(focused() === entry ? Qt.Key_Space : Qt.Key_Return)
            const popup = child(data.popup)
            tryCompare(popup, "opened", true, 2000, data.tag + " did not open")
            verifyFocusTrapped(popup, data.tag)
            keyClick(Qt.Key_Escape)
            tryCompare(popup, "opened", false)
            if (menu.opened) {
                // Back on the entry that opened it, inside the popup that is still open.
                tryVerify(() => focused() === entry, 2000, data.tag + ": focus went to " + focusedName())
            }
            if (menu.opened)
                closeWithEscape(menu, opener, data.tag)
            tryVerify(() => focused() === opener, 2000, data.tag + ": focus ended on " + focusedName())
        }

        // --- the drawer and the selectors ---

        // Ctrl+Shift+S shows the conversations with focus on the first of them; the ring around
        // it stays whole though the drawer starts at the window's edge. Escape closes it and
        // focus is back in the composer.
        function test_drawerByShortcut() {
            TestHelper.saveSession("100", "First", "[]")
            openChat()
            tryCompare(screen.chatState.sessions, "count", 1)
            keyClick(Qt.Key_S, Qt.ControlModifier | Qt.ShiftModifier)
            tryCompare(screen.drawer, "opened", true, 2000, "Ctrl+Shift+S did not open the drawer")
            tryCompare(screen.drawer, "position", 1)
            tryVerify(() => focused() && isInside(focused(), popupItemOf(screen.drawer)), 2000,
                      "focus is not in the drawer: " + focusedName())
            compare(focusedName(), "sessionRow_100")
            verify(ring.shown, "no focus ring in the drawer")
            tryVerify(() => ring.frame.x >= 0, 2000, "the ring is cut at the window's edge: x " + ring.frame.x)
            const row = focused().mapToItem(ring.frame.parent, 0, 0)
            verify(ring.frame.x + ring.frame.width >= row.x + focused().width, "the ring does not reach round the row")
            verify(ring.frame.x + ring.frame.width <= top.width, "the ring leaves the window")
            keyClick(Qt.Key_Escape)
            tryCompare(screen.drawer, "opened", false)
            tryVerify(() => focusedName() === "messageInput", 2000, "focus went to " + focusedName())
            // Listed for F1.
            verify(screen.shortcuts.table.sequences("conversations").indexOf("Ctrl+Shift+S") >= 0)
        }

        // The header's drop-downs open from the keyboard as a desktop's do: Enter or Alt+Down,
        // not only Space; the arrows then choose, Enter takes the choice, Escape leaves it.
        function test_selectorsOpenFromTheKeyboard_data() {
            return [
                { tag: "model, Enter", selector: "modelSelector", key: Qt.Key_Return, modifiers: Qt.NoModifier },
                { tag: "model, keypad Enter", selector: "modelSelector", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier },
                { tag: "model, Alt+Down", selector: "modelSelector", key: Qt.Key_Down, modifiers: Qt.AltModifier },
                { tag: "mode, Enter", selector: "modeSelector", key: Qt.Key_Return, modifiers: Qt.NoModifier },
                { tag: "mode, Alt+Down", selector: "modeSelector", key: Qt.Key_Down, modifiers: Qt.AltModifier },
            ]
        }
        function test_selectorsOpenFromTheKeyboard(data) {
            openChat()
            const box = tabTo(data.selector)
            const index = box.currentIndex
            const mode = screen.chatState.selection.selectedMode
            keyClick(data.key, data.modifiers)
            tryCompare(box.popup, "opened", true, 2000, "the list did not open")
            // Opening chose nothing, and the key's release did not take an entry either.
            wait(50)
            verify(box.popup.visible, "the list closed again at once")
            compare(box.currentIndex, index)
            if (data.selector === "modelSelector") {
                keyClick(Qt.Key_Down)
                keyClick(Qt.Key_Return)
                tryCompare(box.popup, "visible", false)
                compare(box.currentIndex, index + 1)
                compare(screen.chatState.selection.selectedModel, box.valueAt(index + 1))
            } else {
                keyClick(Qt.Key_Escape)
                tryCompare(box.popup, "visible", false)
                compare(box.currentIndex, index)
                compare(screen.chatState.selection.selectedMode, mode)
            }
            compare(focused(), box)
        }
    }
}
