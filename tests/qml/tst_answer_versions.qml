import QtQuick
import QtQuick.Controls
import QtTest
import Quillmate
import QuillmateTest

// A regenerated answer's "‹ 2/3 ›": it steps through the versions by mouse and keyboard, names
// itself to a screen reader, and the version it shows is the one the actions use and the store
// keeps.
Item {
    id: top
    width: 1000
    height: 720

    Component {
        id: screenComponent
        ChatScreen { anchors.fill: parent }
    }

    TestCase {
        name: "AnswerVersions"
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
        function child(name, from) {
            const found = findChild(from || screen, name)
            verify(found, "no item named " + name)
            return found
        }
        function list() { return child("messageList") }
        function bubbleAt(row) {
            const l = list()
            l.positionViewAtIndex(row, ListView.End)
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
        function textAt(row) {
            const model = screen.chatState.messages
            return model.data(model.index(row, 0), 258) || ""
        }
        function storedAnswer() {
            return JSON.parse(TestHelper.storedSession("500")).messages[1]
        }

        function test_stepsThroughTheVersions() {
            open()
            loadMessages([{ role: "user", text: "count" },
                          { role: "bot", text: "Three", viewMode: "markdown",
                            versions: { shown: 2, others: [{ text: "One", viewMode: "markdown" }, { text: "Two" }] } }])
            const answer = bubbleAt(1)
            const label = child("versionLabel", answer)
            const previous = child("previousVersionButton", answer)
            const next = child("nextVersionButton", answer)
            compare(label.text, "3/3")
            compare(label.Accessible.name, "Version 3 of 3")
            compare(previous.Accessible.name, "previous version")
            compare(next.Accessible.name, "next version")
            verify(previous.enabled)
            verify(!next.enabled)

            // Mouse.
            mouseClick(previous)
            tryCompare(label, "text", "2/3")
            compare(label.Accessible.name, "Version 2 of 3")
            compare(textAt(1), "Two")
            verify(next.enabled)
            // Its own view mode comes with each version: "Two" has none, so it shows rendered.
            verify(findChild(answer, "markdownBody"))
            tryCompare(storedAnswer(), "text", "Two")

            // Keyboard: Space on an arrow, Left and Right on either.
            previous.forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryCompare(label, "text", "1/3")
            compare(textAt(1), "One")
            verify(!previous.enabled)
            tryVerify(() => next.activeFocus, 1000, "the focus moves to the arrow that can still step")
            keyClick(Qt.Key_Right)
            tryCompare(label, "text", "2/3")
            keyClick(Qt.Key_Right)
            tryCompare(label, "text", "3/3")
            tryVerify(() => previous.activeFocus, 1000)
            keyClick(Qt.Key_Left)
            tryCompare(label, "text", "2/3")
            compare(label.Accessible.name, "Version 2 of 3")
            tryCompare(storedAnswer(), "text", "Two")
        }

        function test_shownVersionIsWhatCopyAndShareTake() {
            open()
            loadMessages([{ role: "user", text: "q" },
                          { role: "bot", text: "Beta", versions: { shown: 1, others: [{ text: "Alpha" }] } }])
            const answer = bubbleAt(1)
            mouseClick(child("previousVersionButton", answer))
            tryCompare(child("versionLabel", answer), "text", "1/2")
            mouseClick(child("copyButton", answer))
            compare(TestHelper.clipboardText(), "Alpha")
            mouseClick(child("shareButton", answer))
            tryVerify(() => TestHelper.shares().length === 1)
            compare(TestHelper.shares()[0].text, "Alpha")
        }

        // An answer a tool made can be several messages: stepping to another version puts its
        // messages in place of the ones shown, and the switcher follows the answer's last row.
        function test_toolAnswerVersionsSwitchWholeAnswers_data() {
            return [
                { tag: "a progress line and its report, then a plain answer",
                  messages: [{ role: "user", text: "news?" },
                             { role: "bot", text: "Getting the news" },
                             { role: "bot", text: "Report", viewMode: "markdown",
                               versions: { shown: 1, others: [{ text: "Plain", viewMode: "markdown" }], shownBefore: 1 } }],
                  row: 2, label: "2/2", rows: ["news?", "Plain"], newLabel: "1/2" },
                { tag: "a plain answer, then a progress line and its report",
                  messages: [{ role: "user", text: "news?" },
                             { role: "bot", text: "Plain", viewMode: "markdown",
                               versions: { shown: 1, others: [{ text: "Report", viewMode: "markdown",
                                                                 before: [{ role: "bot", text: "Getting the news" }] }] } }],
                  row: 1, label: "2/2", rows: ["news?", "Getting the news", "Report"], newLabel: "1/2" },
            ]
        }
        function test_toolAnswerVersionsSwitchWholeAnswers(data) {
            open()
            loadMessages(data.messages)
            const answer = bubbleAt(data.row)
            compare(child("versionLabel", answer).text, data.label)
            mouseClick(child("previousVersionButton", answer))
            tryCompare(list(), "count", data.rows.length)
            for (let row = 0; row < data.rows.length; ++row)
                compare(textAt(row), data.rows[row])
            const last = data.rows.length - 1
            const moved = bubbleAt(last)
            tryCompare(child("versionLabel", moved), "text", data.newLabel)
            compare(child("versionLabel", moved).Accessible.name, "Version 1 of 2")
            // The version shown is what copy takes and what the store keeps.
            mouseClick(child("copyButton", moved))
            compare(TestHelper.clipboardText(), data.rows[last])
            tryVerify(() => JSON.parse(TestHelper.storedSession("500")).messages.length === data.rows.length)
            const stored = JSON.parse(TestHelper.storedSession("500")).messages
            for (let row = 0; row < data.rows.length; ++row)
                compare(stored[row].text, data.rows[row])
            // And back.
            mouseClick(child("nextVersionButton", moved))
            tryCompare(list(), "count", data.messages.length)
            compare(child("versionLabel", bubbleAt(data.row)).text, data.label)
        }

        function test_noSwitcherWithOneVersion_data() {
            return [
                { tag: "question", row: 0 },
                { tag: "answer never regenerated", row: 1 },
            ]
        }
        function test_noSwitcherWithOneVersion(data) {
            open()
            loadMessages([{ role: "user", text: "q" }, { role: "bot", text: "a", viewMode: "markdown" }])
            const switcher = findChild(bubbleAt(data.row), "versionSwitcher")
            verify(!switcher || !switcher.visible)
        }

        // A streamed answer grows below the messages; a regenerated one in the place of the
        // answer it becomes a version of, which makes way for it until it has landed.
        function test_liveAnswerStandsWhereItLands_data() {
            return [
                { tag: "new answer", replaces: -1 },
                { tag: "regenerated answer", replaces: 1 },
            ]
        }
        function test_liveAnswerStandsWhereItLands(data) {
            open()
            loadMessages([{ role: "user", text: "count" }, { role: "bot", text: "Old answer", viewMode: "markdown" }])
            const sessionId = screen.chatState.conversation.sessionId
            const below = child("liveBubble", list().footerItem)
            TestHelper.streamAnswer(screen.chatState, "begin", sessionId, "", data.replaces)
            TestHelper.streamAnswer(screen.chatState, "append", sessionId, "New words", data.replaces)
            tryVerify(() => screen.chatState.streamingAnswer.active)
            waitForRendering(screen)
            compare(list().count, 2)
            const answer = bubbleAt(1)
            const inPlace = findChild(answer, "liveBubble")
            const old = child("botBubble", answer)
            if (data.replaces < 0) {
                verify(below.visible)
                verify(!inPlace || !inPlace.visible)
                verify(old.visible)
            } else {
                verify(!below.visible, "no second bubble below the messages")
                verify(inPlace && inPlace.visible, "the live answer stands in the answer's row")
                verify(!old.visible, "the answer being regenerated makes way")
                verify(answer.height >= inPlace.height)
            }
            TestHelper.streamAnswer(screen.chatState, "end", sessionId, "", data.replaces)
            verify(!below.visible)
            tryVerify(() => child("botBubble", bubbleAt(1)).visible)
            const gone = findChild(bubbleAt(1), "liveBubble")
            verify(!gone || !gone.visible)
        }

        function test_regenerateShowsTheNewVersion() {
            open()
            TestHelper.scriptChat("first answer", 0)
            child("messageInput").forceActiveFocus()
            for (const c of "why?")
                keyClick(c)
            keyClick(Qt.Key_Return)
            tryCompare(list(), "count", 2, 5000)
            wait(400) // the list's scroll to the new answer
            TestHelper.scriptChat("second answer", 0)
            mouseClick(child("regenerateButton", bubbleAt(1)))
            tryCompare(screen.chatState, "isLoading", false, 5000)
            tryVerify(() => textAt(1) === "second answer", 5000)
            compare(list().count, 2)
            const answer = bubbleAt(1)
            compare(child("versionLabel", answer).text, "2/2")
            // The new answer's row settles after its text is laid out: click where it stays.
            const prev = child("previousVersionButton", answer)
            let at = prev.mapToItem(screen, 0, 0)
            for (let still = 0, waited = 0; still < 5 && waited < 3000; waited += 50) {
                wait(50)
                const now = prev.mapToItem(screen, 0, 0)
                still = now.x === at.x && now.y === at.y ? still + 1 : 0
                at = now
            }
            mouseClick(prev)
            tryVerify(() => textAt(1) === "first answer")
            const bodies = TestHelper.chatRequestBodies()
            compare(bodies.length, 2)
            compare(bodies[1], bodies[0])
        }
    }
}
