import QtQuick
import QtQuick.Controls
import QtTest
import Quillmate
import QuillmateTest

// The live answer in the chat screen: the bubble that grows below the messages, the view that
// follows it only while the user is at the bottom, "Jump to latest", and the mark under an
// answer that was stopped or cut off.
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
        name: "LiveAnswer"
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
        function loadMessages(messages) {
            TestHelper.saveSession("500", "Loaded", JSON.stringify(messages))
            screen.chatState.startLoadSession("500")
            tryCompare(list(), "count", messages.length)
            waitForRendering(screen)
        }
        function conversation(n) {
            const out = []
            for (let i = 0; i < n; ++i)
                out.push(i % 2 === 0 ? { role: "user", text: "Question " + i }
                                     : { role: "bot", text: "Answer " + i + "\n\nwith a second paragraph", viewMode: "markdown" })
            return out
        }
        function stream(action, piece) {
            TestHelper.streamAnswer(screen.chatState, action, screen.chatState.conversation.sessionId, piece || "")
        }
        function paragraphs(from, count) {
            let out = ""
            for (let i = from; i < from + count; ++i)
                out += "Paragraph " + i + " of the answer, with a few more words to wrap.\n\n"
            return out
        }

        // Turns the mouse wheel up over the list, as the user does, until the view settles.
        function scrollUp(l) {
            for (let i = 0; i < 4; ++i)
                mouseWheel(l, l.width / 2, l.height / 2, 0, 120)
            tryVerify(() => !l.moving, 2000)
            verify(!l.atYEnd)
        }

        function test_liveBubbleGrowsFollowsAndGoes() {
            open()
            loadMessages(conversation(30))
            const l = list()
            l.positionViewAtEnd()
            waitForRendering(screen)
            const focused = top.Window.activeFocusItem
            const bubble = child("liveBubble")
            verify(!bubble.visible)

            stream("begin")
            verify(!bubble.visible, "nothing is drawn before the first text")
            stream("append", "The first words")
            verify(screen.chatState.streamingAnswer.active)
            tryVerify(() => bubble.visible && bubble.height > 0)
            const firstHeight = bubble.height

            // It grows, and the view keeps its end in sight.
            for (let i = 0; i < 8; ++i) {
                stream("append", (i === 0 ? ".\n\n" : "") + paragraphs(i * 2, 2))
                wait(60)
            }
            tryVerify(() => bubble.height > firstHeight + 200, 2000, "the bubble grows")
            tryVerify(() => l.atYEnd, 2000, "the view follows the answer")
            compare(child("jumpToLatestButton").visible, false)

            // Scrolled up, the view stays where the user put it.
            scrollUp(l)
            const kept = l.contentY
            const height = bubble.height
            stream("append", paragraphs(100, 6))
            tryVerify(() => bubble.height > height, 2000)
            wait(100)
            compare(l.contentY, kept)
            verify(!l.atYEnd)

            // "Jump to latest" brings the end back and follows again.
            const jump = child("jumpToLatestButton")
            verify(jump.visible)
            compare(jump.Accessible.name, "Jump to latest")
            verify(jump.focusPolicy & Qt.TabFocus, "reachable with the keyboard")
            mouseClick(jump)
            tryVerify(() => l.atYEnd, 2000)
            verify(!jump.visible)
            const before = bubble.height
            stream("append", paragraphs(200, 6))
            tryVerify(() => bubble.height > before, 2000)
            tryVerify(() => l.atYEnd, 2000, "following again")

            // Growing, following, scrolling and the click left focus where it was.
            compare(top.Window.activeFocusItem, focused)

            // From the keyboard.
            scrollUp(l)
            tryVerify(() => jump.visible)
            jump.forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryVerify(() => l.atYEnd, 2000)
            verify(!jump.visible)

            // When the answer ends the bubble goes in the same turn.
            stream("end")
            verify(!bubble.visible)
            compare(bubble.parent.height, 0)
            verify(!screen.chatState.streamingAnswer.active)
        }

        function test_liveBubbleDrawsMarkdown() {
            open()
            loadMessages(conversation(2))
            stream("begin")
            stream("append", "## Heading\n\nSome **bold** text.\n\n```js\nlet a = 1\n")
            const rows = child("liveRows")
            tryVerify(() => findChild(rows, "codeBlock") !== null)
            compare(findChild(rows, "codeBlock").language, "js")
            compare(findChild(rows, "codeBlock").codeText, "let a = 1")
            const text = findChild(rows, "markdownText")
            verify(text.text.indexOf("Heading") >= 0)
            compare(child("liveBubble").Accessible.name, "Quillmate is answering")
            stream("end")
        }

        // A streamed code block stays plain while its fence is open and is coloured once it closes.
        function test_streamedCodeIsColouredOnceComplete() {
            open()
            loadMessages(conversation(2))
            stream("begin")
            stream("append", "Here:\n\n```python\ndef f():\n    return 1\n")
            const rows = child("liveRows")
            tryVerify(() => findChild(rows, "codeText") !== null)
            const code = findChild(rows, "codeText")
            compare(code.textFormat, TextEdit.PlainText)
            compare(code.text, "def f():\n    return 1")
            stream("append", "```\n")
            tryVerify(() => findChild(rows, "codeText") && findChild(rows, "codeText").textFormat === TextEdit.RichText)
            verify(findChild(rows, "codeText").text.indexOf("color:") >= 0)
            stream("append", "\nAfter the code.\n")
            tryVerify(() => findChild(rows, "codeText").textFormat === TextEdit.RichText)
            stream("end")
        }

        // Another conversation's answer is not drawn here.
        function test_otherConversationIsNotDrawn() {
            open()
            loadMessages(conversation(2))
            TestHelper.streamAnswer(screen.chatState, "begin", "other", "")
            TestHelper.streamAnswer(screen.chatState, "append", "other", "Not here")
            wait(100)
            verify(!child("liveBubble").visible)
            TestHelper.streamAnswer(screen.chatState, "end", "other", "")
        }

        function test_partialAnswerShowsHowItEnded_data() {
            return [
                { tag: "stopped", ended: "stopped", mark: "Stopped", name: "The answer was stopped" },
                { tag: "cut off", ended: "cutOff", mark: "Cut off", name: "The answer was cut off" },
                { tag: "complete", ended: "", mark: "", name: "" },
            ]
        }
        function test_partialAnswerShowsHowItEnded(data) {
            open()
            const answer = { role: "bot", text: "A partial **answer**", viewMode: "markdown" }
            if (data.ended !== "")
                answer.ended = data.ended
            loadMessages([{ role: "user", text: "hello" }, answer, { role: "user", text: "next" }])
            const l = list()
            l.positionViewAtIndex(1, ListView.Beginning)
            l.forceLayout()
            const bubble = l.itemAtIndex(1)
            verify(bubble)
            const mark = findChild(bubble, "endedMark")
            if (data.mark === "") {
                verify(mark === null || !mark.visible)
            } else {
                verify(mark && mark.visible)
                compare(mark.text, data.mark)
                compare(mark.Accessible.name, data.name)
            }
            // Questions never carry it.
            verify(findChild(l.itemAtIndex(0), "endedMark") === null)
        }
    }
}
