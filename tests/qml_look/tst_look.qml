import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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
    FocusRing { id: ring; objectName: "focusRing" }

    SignalSpy { id: searchSpy; signalName: "searchRequested" }
    SignalSpy { id: findSpy; signalName: "findRequested" }

    TestCase {
        id: test
        name: "Look"
        when: windowShown

        property var screen: null
        property string sessionBefore

        function init() {
            LookHelper.reset()
        }
        function cleanup() {
            if (screen)
                screen.destroy()
            screen = null
            wait(0)
            LookHelper.setLanguage("en", top)
        }
        function open() {
            screen = screenComponent.createObject(top)
            verify(screen)
            waitForRendering(screen)
            searchSpy.target = screen.shortcuts
            findSpy.target = screen.shortcuts
            searchSpy.clear()
            findSpy.clear()
            return screen
        }
        function child(name, from) {
            const found = findChild(from || screen, name)
            verify(found, "no item named " + name)
            return found
        }
        function popup(name) {
            // Popups are not items: find them among the screen's objects.
            const p = findChild(screen, name)
            verify(p, "no popup named " + name)
            return p
        }
        function sendText(text) {
            screen.chatState.composer.text = text
            mouseClick(child("sendButton"))
        }

        // Each shortcut does what the table says, window-wide.
        function test_shortcut_data() {
            return [
                // At once, without asking: the conversation shown stays in the drawer.
                { tag: "Ctrl+N starts a new conversation", key: Qt.Key_N, mods: Qt.ControlModifier,
                  before: function() {
                      LookHelper.scriptChat("Hello.", 0)
                      sendText("Hi")
                      tryCompare(child("messageList"), "count", 2, 5000)
                      test.sessionBefore = screen.chatState.conversation.sessionId
                      child("messageInput").forceActiveFocus()
                  },
                  check: function() {
                      tryVerify(function() { return screen.chatState.conversation.sessionId !== test.sessionBefore })
                      compare(child("messageList").count, 0)
                      tryVerify(function() { return screen.chatState.sessions.ids.indexOf(test.sessionBefore) >= 0 })
                      const asked = findChild(screen, "newChatDialog")
                      verify(!asked || !asked.visible, "Ctrl+N asked first")
                      verify(child("messageInput").activeFocus, "the composer lost the focus")
                  } },
                { tag: "Ctrl+N keeps an empty conversation", key: Qt.Key_N, mods: Qt.ControlModifier,
                  before: function() { test.sessionBefore = screen.chatState.conversation.sessionId },
                  check: function() {
                      wait(100)
                      compare(screen.chatState.conversation.sessionId, test.sessionBefore)
                      const asked = findChild(screen, "newChatDialog")
                      verify(!asked || !asked.visible, "Ctrl+N asked first")
                  } },
                { tag: "the tray's New conversation starts one too", key: 0, mods: Qt.NoModifier,
                  before: function() {
                      LookHelper.scriptChat("Hello.", 0)
                      sendText("Hi")
                      tryCompare(child("messageList"), "count", 2, 5000)
                      test.sessionBefore = screen.chatState.conversation.sessionId
                      WindowPresence.newConversationRequested()
                  },
                  check: function() {
                      tryVerify(function() { return screen.chatState.conversation.sessionId !== test.sessionBefore })
                      const asked = findChild(screen, "newChatDialog")
                      verify(!asked || !asked.visible, "the tray asked first")
                  } },
                { tag: "Ctrl+Shift+S shows the conversations", key: Qt.Key_S, mods: Qt.ControlModifier | Qt.ShiftModifier,
                  check: function() { tryVerify(function() { return screen.drawer.opened }) } },
                { tag: "Ctrl+L focuses the composer", key: Qt.Key_L, mods: Qt.ControlModifier,
                  before: function() { child("menuButton").forceActiveFocus() },
                  check: function() { tryVerify(function() { return child("messageInput").activeFocus }) } },
                { tag: "Ctrl+K asks for the search", key: Qt.Key_K, mods: Qt.ControlModifier,
                  check: function() { compare(searchSpy.count, 1); compare(findSpy.count, 0) } },
                { tag: "Ctrl+F asks for find", key: Qt.Key_F, mods: Qt.ControlModifier,
                  check: function() { compare(findSpy.count, 1); compare(searchSpy.count, 0) } },
                { tag: "Ctrl+, opens the settings", key: Qt.Key_Comma, mods: Qt.ControlModifier,
                  check: function() { tryVerify(function() { return popup("settingsSheet").opened }) } },
                { tag: "F1 opens the shortcuts", key: Qt.Key_F1, mods: Qt.NoModifier,
                  check: function() { tryVerify(function() { return popup("shortcutsSheet").opened }) } },
                { tag: "Ctrl+= enlarges the text", key: Qt.Key_Equal, mods: Qt.ControlModifier,
                  check: function() { compare(Appearance.textSizePercent, 110) } },
                { tag: "Ctrl++ enlarges the text", key: Qt.Key_Plus, mods: Qt.ControlModifier,
                  check: function() { compare(Appearance.textSizePercent, 110) } },
                { tag: "Ctrl+- shrinks the text", key: Qt.Key_Minus, mods: Qt.ControlModifier,
                  check: function() { compare(Appearance.textSizePercent, 90) } },
                { tag: "Ctrl+0 resets the text", key: Qt.Key_0, mods: Qt.ControlModifier,
                  before: function() { Appearance.textSizePercent = 170 },
                  check: function() { compare(Appearance.textSizePercent, 100) } },
                { tag: "Ctrl+Shift+C copies the last answer", key: Qt.Key_C,
                  mods: Qt.ControlModifier | Qt.ShiftModifier,
                  before: function() {
                      LookHelper.scriptChat("Rome, \u2600 sunny today.", 0)
                      sendText("And of Italy?")
                      tryCompare(child("messageList"), "count", 2, 5000)
                  },
                  check: function() {
                      tryVerify(function() { return LookHelper.clipboardText() === "Rome, \u2600 sunny today." },
                                5000, "clipboard: " + escape(LookHelper.clipboardText()))
                  } },
                { tag: "Escape closes the open sheet", key: Qt.Key_Escape, mods: Qt.NoModifier,
                  before: function() {
                      keyClick(Qt.Key_F1)
                      tryVerify(function() { return popup("shortcutsSheet").opened })
                  },
                  check: function() { tryVerify(function() { return !popup("shortcutsSheet").visible }) } },
                { tag: "Escape stops the answer when nothing is open", key: Qt.Key_Escape, mods: Qt.NoModifier,
                  before: function() {
                      LookHelper.scriptChat("too late", 3000)
                      sendText("question")
                      tryVerify(function() { return LookHelper.chatRequests() === 1 }, 3000)
                      verify(screen.chatState.isLoading)
                  },
                  check: function() {
                      tryVerify(function() { return !screen.chatState.isLoading }, 1000)
                      wait(100)
                      compare(child("messageList").count, 1)
                  } },
            ]
        }
        function test_shortcut(data) {
            open()
            if (data.before)
                data.before()
            if (data.key)
                keyClick(data.key, data.mods)
            data.check()
        }

        // Every row of the table is on the shortcuts sheet, Ctrl+K and Ctrl+F included.
        function test_shortcutsSheetListsTheTable() {
            open()
            keyClick(Qt.Key_F1)
            const sheet = popup("shortcutsSheet")
            tryVerify(function() { return sheet.opened })
            const table = screen.shortcuts.table
            verify(table.sequences("search").length > 0)
            for (const keys of ["Ctrl+N", "Ctrl+L", "Ctrl+K", "Ctrl+F", "Ctrl+Shift+C", "Esc",
                                "Ctrl+=", "Ctrl+-", "Ctrl+0", "Ctrl+,", "F1", "Ctrl+Shift+S"])
                verify(findChild(sheet.contentItem, "shortcutRow_" + keys), "no row for " + keys)
        }

        // The header menu's "Settings" opens the settings sheet.
        function test_settingsFromTheHeaderMenu() {
            open()
            mouseClick(child("headerMenuButton"))
            const menu = findChild(child("headerMenuButton"), "headerMenu")
            tryVerify(function() { return menu.opened })
            const item = findChild(menu.contentItem, "settingsMenuItem")
            verify(item)
            compare(item.text, "Settings")
            mouseClick(item)
            tryVerify(function() { return popup("settingsSheet").opened })
        }

        // A bad address is refused beside its field; a good one clears the error.
        function test_settingsAddressErrorInline() {
            open()
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            const sheet = popup("settingsSheet")
            tryVerify(function() { return sheet.opened })
            const input = findChild(sheet.contentItem, "settingInput_news-url")
            const error = findChild(sheet.contentItem, "settingError_news-url")
            verify(input && error)
            verify(!error.visible)
            input.forceActiveFocus()
            input.selectAll()
            for (const c of "http://news.example")
                keyClick(c)
            tryVerify(function() { return error.visible })
            verify(error.text.indexOf("https") >= 0, error.text)
            compare(error.color, Theme.error)
            input.selectAll()
            keyClick(Qt.Key_Backspace)
            for (const c of "https://news.example")
                keyClick(c)
            tryVerify(function() { return !error.visible })
            // The key fields are typed hidden.
            compare(findChild(sheet.contentItem, "settingInput_news-key").echoMode, TextInput.Password)
        }

        // Close-to-tray is a switch that takes effect as it is flipped; the proxy has its fields,
        // its password typed hidden.
        function test_closeToTrayAndProxyRows() {
            open()
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            const sheet = popup("settingsSheet")
            tryVerify(function() { return sheet.opened })
            const toggle = findChild(sheet.contentItem, "closeToTraySwitch")
            verify(toggle && toggle.enabled)
            compare(toggle.checked, false)
            toggle.forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryCompare(sheet.settingsState, "closeToTray", true)
            keyClick(Qt.Key_Space)
            tryCompare(sheet.settingsState, "closeToTray", false)
            verify(findChild(sheet.contentItem, "settingInput_proxy"))
            compare(findChild(sheet.contentItem, "settingInput_proxy-password").echoMode, TextInput.Password)
        }

        // Tab to a field below the fold scrolls it into view.
        function test_settingsFollowTheFocus() {
            open()
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            const sheet = popup("settingsSheet")
            tryVerify(function() { return sheet.opened })
            const last = findChild(sheet.contentItem, "settingInput_proxy-password")
            const flick = findChild(sheet.contentItem, "settingsScroll").contentItem
            verify(flick.contentHeight > flick.height, "the fields fit: nothing to scroll")
            findChild(sheet.contentItem, "themeChooser").forceActiveFocus()
            for (let i = 0; i < 30 && !last.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(last.activeFocus)
            const top = last.mapToItem(flick, 0, 0).y
            verify(top >= 0 && top + last.height <= flick.height, "the last field is out of view at " + top)
        }

        // "Close" and "Save" are in sight from the start, whatever the text size, and stay there
        // while the fields scroll: they are the sheet's buttons, not its last fields.
        function test_settingsButtonsAlwaysShown_data() {
            return [
                { tag: "100 %", size: 100, scrolled: false },
                { tag: "200 %", size: 200, scrolled: false },
                { tag: "200 %, scrolled to the end", size: 200, scrolled: true },
            ]
        }
        function test_settingsButtonsAlwaysShown(data) {
            Appearance.textSizePercent = data.size
            open()
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            const sheet = popup("settingsSheet")
            tryVerify(function() { return sheet.opened })
            wait(300) // risen
            const flick = findChild(sheet.contentItem, "settingsScroll").contentItem
            verify(flick.contentHeight > flick.height, "the fields fit: nothing to scroll")
            if (data.scrolled)
                flick.contentY = flick.contentHeight - flick.height
            for (const name of ["settingsCloseButton", "settingsSaveButton"]) {
                const button = findChild(sheet.contentItem, name)
                verify(button && button.visible, name)
                verify(!flick.contentItem || !isInsideItem(button, flick.contentItem), name + " scrolls with the fields")
                const p = button.mapToItem(top, 0, 0)
                verify(p.y >= 0 && p.y + button.height <= top.height + 0.5, name + " is out of the window at " + p.y)
            }
            sheet.close()
        }
        function isInsideItem(item, ancestor) {
            for (let p = item; p; p = p.parent) {
                if (p === ancestor)
                    return true
            }
            return false
        }

        // The text-size box leaves its number room between its minus and plus at every size
        // (Material's buttons grow square with the text, the box did not).
        function test_textSizeBoxHasRoomForItsNumber_data() {
            return [ { tag: "80 %", size: 80 }, { tag: "100 %", size: 100 }, { tag: "200 %", size: 200 } ]
        }
        function test_textSizeBoxHasRoomForItsNumber(data) {
            Appearance.textSizePercent = data.size
            open()
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            const sheet = popup("settingsSheet")
            tryVerify(function() { return sheet.opened })
            const box = findChild(sheet.contentItem, "textSizeBox")
            verify(box)
            const number = box.contentItem
            verify(number.implicitWidth <= number.width + 0.5,
                   "the number needs " + number.implicitWidth + " but has " + number.width)
            // Not under the minus (left) nor the plus (right).
            verify(number.x >= box.down.indicator.x + box.down.indicator.width - 0.5, "over the minus")
            verify(number.x + number.width <= box.up.indicator.x + 0.5, "over the plus")
            sheet.close()
        }

        // Menus and the drawer make room for their entries: nothing is elided or cut, in English
        // and German, at the normal and the largest text size; the "more" button's tooltip does
        // not lie over its menu.
        function test_menuEntriesFit_data() {
            const rows = []
            for (const language of ["en", "de"]) {
                for (const size of [100, 200]) {
                    for (const menu of ["exchangeMenu", "headerMenu", "sessionMenu", "moreMenu", "drawer"])
                        rows.push({ tag: menu + " " + language + " " + size + " %", language: language, size: size,
                                    menu: menu })
                }
            }
            return rows
        }
        function openMenu(name) {
            if (name === "exchangeMenu" || name === "headerMenu") {
                const button = child(name === "exchangeMenu" ? "exchangeMenuButton" : "headerMenuButton")
                mouseClick(button)
                return { menu: findChild(button, name), button: button }
            }
            if (name === "moreMenu") {
                const list = child("messageList")
                tryCompare(list, "count", 2)
                // The row counts before its delegate exists: wait for the answer's bubble.
                list.forceLayout()
                tryVerify(() => list.itemAtIndex(1) !== null && findChild(list.itemAtIndex(1), "moreButton") !== null)
                const bubble = list.itemAtIndex(1)
                const button = child("moreButton", bubble)
                mouseClick(button)
                return { menu: child("moreMenu", bubble), button: button }
            }
            mouseClick(child("menuButton"))
            tryCompare(screen.drawer, "opened", true)
            if (name === "drawer")
                return { menu: screen.drawer, button: null }
            const button = child("rowActions", screen.drawer.contentItem)
            mouseClick(button)
            return { menu: findChild(screen.drawer, "sessionMenu"), button: button }
        }
        function test_menuEntriesFit(data) {
            verify(LookHelper.setLanguage(data.language, top), "no catalogue for " + data.language)
            Appearance.textSizePercent = data.size
            LookHelper.saveConversation("500", "Pancakes")
            open()
            screen.chatState.startLoadSession("500")
            tryCompare(screen.chatState.messages, "count", 2)
            tryVerify(() => screen.chatState.sessions.count === 1)
            const shown = openMenu(data.menu)
            const menu = shown.menu
            verify(menu, "no " + data.menu)
            tryCompare(menu, "opened", true)
            wait(600) // a tooltip would show by now
            const entries = []
            if (data.menu === "drawer") {
                for (const name of ["newChatEntry", "clearChatEntry", "trashEntry", "settingsEntry", "logoutEntry"])
                    entries.push(child(name, menu.contentItem))
            } else {
                for (let i = 0; i < menu.count; ++i)
                    entries.push(menu.itemAt(i))
            }
            verify(entries.length > 0)
            for (const entry of entries) {
                verify(entry.implicitWidth <= entry.width + 0.5,
                       "\"" + entry.text + "\" needs " + entry.implicitWidth + " but has " + entry.width)
                const label = findChild(entry, "entryLabel")
                if (label)
                    verify(!label.truncated, "\"" + entry.text + "\" is elided")
                const p = entry.mapToItem(top, 0, 0)
                verify(p.x >= -0.5 && p.x + entry.width <= top.width + 0.5, "\"" + entry.text + "\" leaves the window")
            }
            if (shown.button)
                verify(!shown.button.ToolTip.visible, "the button's tooltip covers its menu")
            menu.close()
            tryCompare(menu, "visible", false)
            LookHelper.setLanguage("en", top)
        }

        // The theme changes while the screen is shown, and follows the desktop when asked to.
        function test_themeSwitchesLive() {
            open()
            const header = child("chatHeader")
            compare(Theme.background, Qt.color("#121212"))
            Appearance.theme = "light"
            compare(Theme.background, Qt.color("#FFFFFF"))
            compare(header.Material.background, Theme.titleBar)
            compare(header.Material.background, Qt.color("#F1F3F4"))
            compare(Theme.text, Qt.color("#1F1F1F"))
            Appearance.theme = "system"
            compare(Theme.dark, false) // the desktop is light
            LookHelper.setDesktopDark(true)
            compare(Theme.dark, true)
            compare(header.Material.background, Qt.color("#1F1F1F"))
            verify(LookHelper.configText().indexOf("theme=system") >= 0, LookHelper.configText())
        }

        // A fenced block with a known language is coloured in the theme's colours, and follows a
        // theme switch; an unknown or missing tag leaves it plain.
        function test_codeBlocksAreHighlighted_data() {
            return [
                { tag: "python", answer: "```python\n# note\nreturn 'hi'\n```", code: "# note\nreturn 'hi'",
                  coloured: true },
                { tag: "c++ alias", answer: "Look:\n\n```c++\nwhile (x) { return; }\n```", code: "while (x) { return; }",
                  coloured: true },
                { tag: "no tag", answer: "```\nif you return, print it\n```", code: "if you return, print it",
                  coloured: false },
                { tag: "unknown tag", answer: "```klingon\nif you return, print it\n```", code: "if you return, print it",
                  coloured: false },
            ]
        }
        function test_codeBlocksAreHighlighted(data) {
            Appearance.theme = "dark"
            open()
            LookHelper.scriptChat(data.answer, 0)
            sendText("code?")
            tryCompare(child("messageList"), "count", 2, 5000)
            const code = child("codeText")
            const darkKeyword = Theme.colors.codeKeyword.toString().toLowerCase()
            if (!data.coloured) {
                compare(code.textFormat, TextEdit.PlainText)
                compare(code.text, data.code)
                Appearance.theme = "light"
                compare(code.textFormat, TextEdit.PlainText)
                compare(code.text, data.code)
                Appearance.theme = "dark"
                return
            }
            compare(code.textFormat, TextEdit.RichText)
            compare(code.getText(0, code.length).replace(/\u2029/g, "\n"), data.code)
            verify(code.text.indexOf("color:" + darkKeyword) >= 0, code.text)
            Appearance.theme = "light"
            const lightKeyword = Theme.colors.codeKeyword.toString().toLowerCase()
            verify(lightKeyword !== darkKeyword)
            verify(code.text.indexOf("color:" + lightKeyword) >= 0, code.text)
            verify(code.text.indexOf("color:" + darkKeyword) < 0, code.text)
            // The copy button still copies the code itself.
            compare(child("codeBlock").codeText, data.code)
            Appearance.theme = "dark"
        }

        // Links in answers take the theme's link colour, also in text already shown.
        function test_answerLinksFollowTheTheme() {
            open()
            LookHelper.scriptChat("See [the site](https://x.example) and `code`", 0)
            sendText("where?")
            tryCompare(child("messageList"), "count", 2, 5000)
            const text = child("markdownText")
            verify(text.text.indexOf("#8ab4f8") >= 0)
            Appearance.theme = "light"
            verify(text.text.indexOf("#8ab4f8") < 0, text.text)
            verify(text.text.indexOf(Theme.link.toString().toLowerCase()) >= 0, text.text)
            verify(text.text.indexOf("color:#ffffff") < 0, text.text)
            Appearance.theme = "dark"
            verify(text.text.indexOf("#8ab4f8") >= 0)
        }

        // The theme chooser of the settings sheet switches the theme at once.
        function test_themeChooser() {
            open()
            keyClick(Qt.Key_Comma, Qt.ControlModifier)
            const sheet = popup("settingsSheet")
            tryVerify(function() { return sheet.opened })
            const chooser = findChild(sheet.contentItem, "themeChooser")
            compare(chooser.currentValue, "dark")
            chooser.activated(chooser.indexOfValue("light"))
            compare(Appearance.theme, "light")
            compare(sheet.Material.theme, Material.Light)
        }

        function test_textScale_data() {
            return [
                { tag: "150 %", set: 150, percent: 150, body: 24 },
                { tag: "80 %", set: 80, percent: 80, body: 13 },
                { tag: "200 %", set: 200, percent: 200, body: 32 },
                { tag: "above the range", set: 400, percent: 200, body: 32 },
                { tag: "below the range", set: 20, percent: 80, body: 13 },
            ]
        }
        // The text size reaches every text of the window and is kept for the next start.
        function test_textScale(data) {
            open()
            LookHelper.scriptChat("hello", 0)
            sendText("hi")
            tryCompare(child("messageList"), "count", 2, 5000)
            Appearance.textSizePercent = data.set
            compare(Appearance.textSizePercent, data.percent)
            compare(Theme.bodySize, data.body)
            compare(child("plainText").font.pixelSize, data.body)
            verify(LookHelper.configText().indexOf("text-size=" + data.percent) >= 0, LookHelper.configText())
            // Ctrl+= / Ctrl+- never leave the range.
            for (let i = 0; i < 15; ++i)
                keyClick(Qt.Key_Equal, Qt.ControlModifier)
            compare(Appearance.textSizePercent, 200)
            for (let i = 0; i < 15; ++i)
                keyClick(Qt.Key_Minus, Qt.ControlModifier)
            compare(Appearance.textSizePercent, 80)
        }

        // The chosen model is there again after a restart.
        function test_modelRememberedAfterRestart() {
            open()
            const models = screen.chatState.selection.models
            const other = models[models.length - 1].id
            verify(other !== screen.chatState.selection.selectedModel)
            const selector = child("modelSelector")
            selector.activated(selector.indexOfValue(other))
            compare(screen.chatState.selection.selectedModel, other)
            screen.destroy()
            screen = null
            wait(0)
            LookHelper.restart()
            open()
            compare(screen.chatState.selection.selectedModel, other)
            compare(child("modelSelector").currentValue, other)
        }

        // The weather report's emoji are drawn in colour (not as empty boxes or grey outlines),
        // in the window's font and in the Inter family the screens name.
        function test_colourEmoji_data() {
            return [ { tag: "window font", family: "" }, { tag: "Inter", family: "Inter" } ]
        }
        function test_colourEmoji(data) {
            const text = Qt.createQmlObject('import QtQuick; Text { font.pixelSize: 32; color: "black" }', top)
            if (data.family !== "")
                text.font.family = data.family
            text.text = "\u{1F321}\uFE0F \u{1F4A8} \u{1F4A7} \u{1F305}"
            waitForRendering(text)
            const image = grabImage(text)
            let coloured = 0
            for (let x = 0; x < image.width; x += 1) {
                for (let y = 0; y < image.height; y += 1) {
                    const c = image.pixel(x, y)
                    if (Math.max(c.r, c.g, c.b) - Math.min(c.r, c.g, c.b) > 0.3)
                        ++coloured
                }
            }
            text.destroy()
            verify(coloured > 100, "only " + coloured + " coloured pixels")
        }

        function isShown(item) {
            for (let i = item; i; i = i.parent) {
                if (!i.visible || i.opacity === 0)
                    return false
            }
            const p = item.mapToItem(top, 0, 0)
            return p.x + item.width > 0 && p.y + item.height > 0 && p.x < top.width && p.y < top.height
        }
        // Tab walks only through controls that can be seen, the header before the message area
        // before the composer, and the focused control wears the ring.
        function test_tabOrder() {
            open()
            LookHelper.scriptChat("an answer", 0)
            sendText("a question")
            tryCompare(child("messageList"), "count", 2, 5000)
            child("menuButton").forceActiveFocus(Qt.TabFocusReason)
            const first = top.Window.activeFocusItem
            compare(first, child("menuButton"))
            let previousY = -1
            let reachedComposer = false
            const seen = []
            for (let i = 0; i < 40; ++i) {
                keyClick(Qt.Key_Tab)
                const item = top.Window.activeFocusItem
                verify(item, "nothing has focus after " + i + " tabs")
                if (item === first)
                    break
                seen.push(item.objectName || item.toString())
                // A closed drawer's items are not shown either.
                verify(isShown(item), "hidden or off-screen item took focus: " + seen[seen.length - 1])
                const y = item.mapToItem(top, 0, 0).y
                if (item.objectName === "messageInput")
                    reachedComposer = true
                // Down the window: the header, the messages, then the composer.
                verify(y + 8 >= previousY, "out of reading order: " + seen.join(", "))
                previousY = Math.max(previousY, y)
                if (item.visualFocus === true) {
                    tryVerify(function() { return ring.frame.visible }, 1000, "no ring on " + seen[seen.length - 1])
                    compare(ring.frame.border.color, Theme.accent)
                    compare(ring.frame.border.width, 2)
                    // Around the control, and inside the window where the control touches its edge
                    // (the menu button at the left).
                    const at = item.mapToItem(ring.frame.parent, 0, 0)
                    tryVerify(function() {
                        return Math.abs(ring.frame.x - Math.max(0, at.x - 2)) < 1
                            && Math.abs(ring.frame.y - Math.max(0, at.y - 2)) < 1
                    })
                }
            }
            verify(reachedComposer, "Tab never reached the composer: " + seen.join(", "))
        }
    }
}
