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

        function init() {
            LookHelper.reset()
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
                { tag: "Ctrl+N asks to start a new conversation", key: Qt.Key_N, mods: Qt.ControlModifier,
                  check: function() { tryVerify(function() { return popup("newChatDialog").opened }) } },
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
                                "Ctrl+=", "Ctrl+-", "Ctrl+0", "Ctrl+,", "F1"])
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
            const save = findChild(sheet.contentItem, "settingsSaveButton")
            const flick = sheet.contentItem.contentItem
            verify(flick.contentHeight > flick.height, "the fields fit: nothing to scroll")
            findChild(sheet.contentItem, "themeChooser").forceActiveFocus()
            for (let i = 0; i < 30 && !save.activeFocus; ++i)
                keyClick(Qt.Key_Tab)
            verify(save.activeFocus)
            const top = save.mapToItem(flick, 0, 0).y
            verify(top >= 0 && top + save.height <= flick.height, "the Save button is out of view at " + top)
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
                    // Around the control.
                    const at = item.mapToItem(ring.frame.parent, 0, 0)
                    tryVerify(function() { return Math.abs(ring.frame.x + 2 - at.x) < 1 && Math.abs(ring.frame.y + 2 - at.y) < 1 })
                }
            }
            verify(reachedComposer, "Tab never reached the composer: " + seen.join(", "))
        }
    }
}
