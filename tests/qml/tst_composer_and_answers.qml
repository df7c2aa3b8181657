import QtQuick
import QtQuick.Controls
import QtTest
import Quillmate
import QuillmateTest

// The composer as a desktop text field (Enter, Shift+Enter, growth, paste, drop, Escape) and
// what an answer offers (regenerate, code copy, right-click menus, like and dislike).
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
        name: "ComposerAndAnswers"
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
        function input() { return child("messageInput") }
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
        function typeInField(text) {
            input().forceActiveFocus()
            for (const c of text)
                keyClick(c)
        }
        // The text part of a recorded chat request.
        function sentText(body) {
            return JSON.parse(body).messages[0].content[0].text
        }
        function lastBubbleText() {
            const l = list()
            if (l.count === 0)
                return ""
            return screen.chatState.messages.data(screen.chatState.messages.index(l.count - 1, 0), 258) || ""
        }

        // --- typing ---

        function test_enterSendsShiftEnterBreaksTheLine() {
            open()
            TestHelper.scriptChat("ok", 0)
            typeInField("first")
            keyClick(Qt.Key_Return, Qt.ShiftModifier)
            typeInField("second")
            keyClick(Qt.Key_Enter, Qt.ShiftModifier) // the keypad's Enter breaks the line too
            typeInField("third")
            compare(input().text, "first\nsecond\nthird")
            compare(screen.chatState.composer.text, "first\nsecond\nthird")
            wait(50)
            compare(TestHelper.chatRequests(), 0)

            keyClick(Qt.Key_Return)
            tryCompare(list(), "count", 2, 5000)
            compare(sentText(TestHelper.chatRequestBodies()[0]), "first\nsecond\nthird")
            verify(TestHelper.chatRequestBodies()[0].indexOf("first\\nsecond\\nthird") >= 0)
            compare(input().text, "")
        }

        function test_fieldGrowsToEightLinesThenScrolls() {
            open()
            const scroll = child("messageScroll")
            const heights = []
            for (const lines of [1, 2, 4, 8, 9, 20]) {
                screen.chatState.composer.text = Array.from({ length: lines }, (_, i) => "line " + i).join("\n")
                waitForRendering(scroll)
                heights.push(scroll.height)
            }
            verify(heights[1] > heights[0], heights)
            verify(heights[2] > heights[1], heights)
            verify(heights[3] > heights[2], heights)
            // From the ninth line on the field keeps its height and scrolls.
            compare(heights[4], heights[3])
            compare(heights[5], heights[3])
            const flick = scroll.contentItem
            verify(flick.contentHeight > flick.height + 1, flick.contentHeight + " " + flick.height)
            // About eight lines of the field's font.
            const lineHeight = (heights[2] - heights[0]) / 3
            fuzzyCompare(heights[3], heights[0] + 7 * lineHeight, lineHeight / 2)
        }

        function test_pastedLinesAreSentWithTheirBreaks() {
            open()
            TestHelper.scriptChat("ok", 0)
            TestHelper.putTextOnSystemClipboard("alpha\nbeta\n\ngamma")
            input().forceActiveFocus()
            keySequence(StandardKey.Paste)
            compare(input().text, "alpha\nbeta\n\ngamma")
            verify(!screen.chatState.composer.hasAttachment)
            keyClick(Qt.Key_Return)
            tryCompare(list(), "count", 2, 5000)
            compare(sentText(TestHelper.chatRequestBodies()[0]), "alpha\nbeta\n\ngamma")
        }

        // --- long pastes, folded ---

        // 25,000 characters of log lines: long enough to fold.
        function longPaste() {
            let text = ""
            for (let i = 0; text.length < 25000; ++i)
                text += "2026-12-18 06:40:" + (i % 60) + " INFO \"worker\" finished job " + i + "\n"
            return text.substring(0, 25000)
        }
        function pasteLong(text) {
            TestHelper.putTextOnSystemClipboard(text)
            keySequence(StandardKey.Paste)
        }

        // The paste goes into the empty field, `steps` run, then "!" is typed (over the selection
        // if there is one, else at the end) and the message sent. In `field` and `sent`, "#"
        // stands for the marker \u2460 and "P" for the pasted text.
        function test_foldedPaste_data() {
            return [
                { tag: "sent as pasted", steps: [], field: "#!", sent: "P!", chips: 1 },
                { tag: "typed before it", steps: ["typeAtStart"], field: "Look: #!", sent: "Look: P!", chips: 1 },
                { tag: "unfolded", steps: ["typeAtStart", "unfold"], field: "Look: P!", sent: "Look: P!", chips: 0 },
                { tag: "removed", steps: ["typeAtStart", "remove"], field: "Look: !", sent: "Look: !", chips: 0 },
                { tag: "removal undone", steps: ["typeAtStart", "remove", "undo"], field: "Look: #!",
                  sent: "Look: P!", chips: 1 },
                { tag: "paste undone", steps: ["undo"], field: "!", sent: "!", chips: 0 },
                { tag: "paste undone and redone", steps: ["undo", "redo"], field: "#!", sent: "P!", chips: 1 },
                { tag: "typed over the selected marker", steps: ["typeAtStart", "selectMarker"], field: "Look: !",
                  sent: "Look: !", chips: 0 },
            ]
        }
        function test_foldedPaste(data) {
            open()
            TestHelper.scriptChat("read it", 0)
            const pasted = longPaste()
            input().forceActiveFocus()
            pasteLong(pasted)
            // The field holds one marker in place of 25,000 characters; the chip names the paste.
            compare(input().text, "\u2460")
            compare(screen.chatState.composer.text, pasted)
            const label = child("pastedTextLabel")
            compare(label.text, "Pasted text \u2460, 25 KB")
            compare(label.Accessible.name, "Pasted text \u2460, 25 KB")
            compare(child("unfoldPastedTextButton").Accessible.name, "Unfold pasted text \u2460 into the field")
            compare(child("removePastedTextButton").Accessible.name, "Remove pasted text \u2460")
            waitForRendering(child("pastedTexts"))

            for (const step of data.steps) {
                if (step === "typeAtStart") {
                    input().cursorPosition = 0
                    typeInField("Look: ")
                } else if (step === "unfold") {
                    mouseClick(child("unfoldPastedTextButton"))
                } else if (step === "remove") {
                    mouseClick(child("removePastedTextButton"))
                } else if (step === "undo") {
                    keySequence(StandardKey.Undo)
                } else if (step === "redo") {
                    keySequence(StandardKey.Redo)
                } else if (step === "selectMarker") {
                    const at = input().text.indexOf("\u2460")
                    input().select(at, at + 1)
                }
                wait(0)
            }
            input().forceActiveFocus()
            if (input().selectedText === "")
                input().cursorPosition = input().length
            keyClick("!")
            compare(input().text, data.field.replace("#", "\u2460").replace("P", pasted))
            compare(screen.chatState.composer.text, data.sent.replace("P", pasted))
            tryCompare(child("pastedTexts"), "visible", data.chips > 0)

            keyClick(Qt.Key_Return)
            tryCompare(list(), "count", 2, 5000)
            compare(sentText(TestHelper.chatRequestBodies()[0]), data.sent.replace("P", pasted))
            compare(input().text, "")
            verify(!child("pastedTexts").visible)
        }

        function test_shortPasteIsNotFolded() {
            open()
            const text = longPaste().substring(0, 19999)
            input().forceActiveFocus()
            pasteLong(text)
            compare(input().text, text)
            verify(!child("pastedTexts").visible)
        }

        // Copying a selection that holds the marker copies the text it stands for; cutting also
        // takes it out of the field.
        function test_copyOfAFoldedPaste_data() {
            return [
                { tag: "copy", keys: StandardKey.Copy, field: "a \u2460 b" },
                { tag: "cut", keys: StandardKey.Cut, field: "" },
            ]
        }
        function test_copyOfAFoldedPaste(data) {
            open()
            const pasted = longPaste()
            typeInField("a ")
            pasteLong(pasted)
            typeInField(" b")
            input().selectAll()
            keySequence(data.keys)
            compare(TestHelper.clipboardText(), "a " + pasted + " b")
            compare(input().text, data.field)
        }

        // Two pastes: each has its chip, in the order of their markers in the field.
        function test_twoFoldedPastes() {
            open()
            TestHelper.scriptChat("ok", 0)
            const first = longPaste()
            const second = first.toUpperCase() + "\u00e9"
            input().forceActiveFocus()
            pasteLong(first)
            typeInField(" vs ")
            pasteLong(second)
            compare(input().text, "\u2460 vs \u2461")
            const chips = child("pastedTexts")
            tryCompare(chips.children, "length", 3) // two chips and the repeater
            compare(child("pastedText_\u2461").visible, true)
            keyClick(Qt.Key_Return)
            tryCompare(list(), "count", 2, 5000)
            compare(sentText(TestHelper.chatRequestBodies()[0]), first + " vs " + second)
        }

        // --- attachments ---

        function test_pastedPictureIsAttachedAsPng() {
            open()
            TestHelper.scriptChat("a picture", 0)
            TestHelper.putImageOnClipboard(30, 20)
            TestHelper.putTextOnSystemClipboard("not this text")
            typeInField("see")
            keySequence(StandardKey.Paste)
            compare(input().text, "see")
            verify(screen.chatState.composer.hasAttachment)
            compare(screen.chatState.composer.attachedFileName, "pasted-image.png")
            verify(child("attachmentPreview").visible)
            tryCompare(child("attachmentThumbnail"), "status", Image.Ready)

            keyClick(Qt.Key_Return)
            tryCompare(list(), "count", 2, 5000)
            const body = JSON.parse(TestHelper.chatRequestBodies()[0])
            const url = body.messages[0].content[1].image_url.url
            // A PNG's signature, base64: iVBORw0KGgo
            verify(url.indexOf("data:image/jpeg;base64,iVBORw0KGgo") === 0, url.substring(0, 40))
            verify(!screen.chatState.composer.hasAttachment)

            const sent = bubbleAt(0)
            verify(child("sentAttachment", sent).visible)
            const thumb = child("sentThumbnail", sent)
            verify(thumb.visible)
            tryCompare(thumb, "status", Image.Ready)
            verify(!child("sentFileChip", sent).visible)
        }

        function test_pasteWithoutPictureLeavesTheAttachment() {
            open()
            TestHelper.putTextOnSystemClipboard("just text")
            input().forceActiveFocus()
            keySequence(StandardKey.Paste)
            compare(input().text, "just text")
            verify(!screen.chatState.composer.hasAttachment)
        }

        function test_droppedFile_data() {
            return [
                { tag: "picture", name: "photo.png", size: 200, attached: true, thumbnail: true, notice: "" },
                { tag: "text file", name: "notes.txt", size: 12, attached: true, thumbnail: false, notice: "" },
                { tag: "exactly the limit", name: "big.pdf", size: 7 * 1024 * 1024, attached: true,
                  thumbnail: false, notice: "" },
                { tag: "one byte over the limit", name: "huge.pdf", size: 7 * 1024 * 1024 + 1, attached: false,
                  thumbnail: false, notice: "File size exceeds the 7MB limit." },
                { tag: "unsupported type", name: "tool.zip", size: 10, attached: false, thumbnail: false,
                  notice: "Unsupported file type: application/zip" },
            ]
        }
        function test_droppedFile(data) {
            open()
            TestHelper.scriptChat("got it", 0)
            const url = TestHelper.writeFile(data.name, data.size)
            verify(TestHelper.dropUrls(list(), [url]))
            compare(screen.chatState.composer.hasAttachment, data.attached)
            if (data.notice !== "")
                tryCompare(child("noticeText"), "text", data.notice)
            if (!data.attached)
                return
            compare(screen.chatState.composer.attachedFileName, data.name)
            compare(child("attachmentThumbnail").visible, data.thumbnail)

            screen.chatState.composer.text = "with a file"
            input().forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryCompare(list(), "count", 2, 8000)
            const body = JSON.parse(TestHelper.chatRequestBodies()[0])
            compare(body.messages[0].content.length, 2)
            const sent = bubbleAt(0)
            compare(child("sentThumbnail", sent).visible, data.thumbnail)
            compare(child("sentFileChip", sent).visible, !data.thumbnail)
            if (!data.thumbnail)
                compare(child("sentFileName", sent).text, data.name)
        }

        function test_dropOfNoLocalFileAttachesNothing() {
            open()
            TestHelper.dropUrls(list(), ["https://example.org/a.png"])
            verify(!screen.chatState.composer.hasAttachment)
        }

        // --- stopping ---

        // Escape in the field ends the wait: the reply that would come late is dropped, and the
        // next message goes through. The stop button stands where the send button was.
        function test_escapeStopsThePendingAnswer() {
            open()
            TestHelper.scriptChat("too late", 4000)
            const send = child("sendButton")
            const sendX = send.mapToItem(screen, 0, 0).x
            typeInField("question")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return TestHelper.chatRequests() === 1 }, 3000)
            const stop = child("stopButton")
            tryVerify(function() { return stop.visible })
            verify(!send.visible)
            // The row lays the swap out in its next polish.
            tryVerify(() => stop.mapToItem(screen, 0, 0).x === sendX, 2000,
                      "the stop button stands at " + stop.mapToItem(screen, 0, 0).x + ", not at " + sendX)

            verify(input().activeFocus)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !screen.chatState.isLoading }, 1000)
            verify(send.visible)
            verify(!stop.visible)
            wait(100)
            compare(list().count, 1)

            TestHelper.scriptChat("answered", 0)
            typeInField("again")
            keyClick(Qt.Key_Return)
            tryCompare(list(), "count", 3, 5000)
            compare(lastBubbleText(), "answered")
            wait(4500) // the stopped reply's time passes; it never shows
            compare(list().count, 3)
        }

        function test_escapeWithoutPendingAnswerKeepsTheText() {
            open()
            typeInField("draft")
            keyClick(Qt.Key_Escape)
            compare(input().text, "draft")
            compare(TestHelper.chatRequests(), 0)
        }

        // --- regenerate ---

        function test_regenerateSendsTheSameRequest_data() {
            return [
                { tag: "text", file: "" },
                { tag: "with a picture", file: "shot.png" },
                { tag: "with a text file", file: "notes.txt" },
            ]
        }
        function test_regenerateSendsTheSameRequest(data) {
            open()
            TestHelper.scriptChat("first answer", 0)
            if (data.file !== "")
                verify(TestHelper.dropUrls(list(), [TestHelper.writeFile(data.file, 64)]))
            typeInField("the question")
            keyClick(Qt.Key_Return)
            tryCompare(list(), "count", 2, 5000)
            const sessionId = screen.chatState.conversation.sessionId
            wait(400) // the list's scroll to the new answer

            verify(!findChild(bubbleAt(0), "regenerateButton")) // the question has none
            const answer = bubbleAt(1, ListView.End)
            const regenerate = child("regenerateButton", answer)
            verify(regenerate.visible)
            compare(regenerate.tip, "Regenerate")
            TestHelper.scriptChat("second answer", 0)
            mouseClick(regenerate)
            tryVerify(() => lastBubbleText() === "second answer", 5000)
            compare(list().count, 2)

            const bodies = TestHelper.chatRequestBodies()
            compare(bodies.length, 2)
            compare(bodies[1], bodies[0])
            compare(JSON.parse(bodies[0]).messages[0].content.length, data.file === "" ? 1 : 2)

            // The new answer is a version of the same one, which still offers it.
            verify(child("regenerateButton", bubbleAt(1, ListView.End)).visible)
            // The stored document keeps the old answer as the earlier version.
            tryVerify(function() { return TestHelper.storedSession(sessionId).indexOf("second answer") >= 0 }, 3000)
            const answerStored = JSON.parse(TestHelper.storedSession(sessionId)).messages[1]
            compare(answerStored.text, "second answer")
            compare(answerStored.versions.shown, 1)
            compare(answerStored.versions.others[0].text, "first answer")
        }

        function test_regenerateFromTheMenu() {
            open()
            loadMessages([{ role: "user", text: "why?" }, { role: "bot", text: "because" }])
            TestHelper.scriptChat("another reason", 0)
            const answer = bubbleAt(1, ListView.End)
            mouseClick(child("moreButton", answer))
            tryCompare(child("moreMenu", answer), "opened", true)
            const entry = child("regenerateEntry", answer)
            verify(entry.visible)
            compare(entry.text, "Regenerate")
            mouseClick(entry)
            tryVerify(() => lastBubbleText() === "another reason", 5000)
            compare(list().count, 2)
            compare(sentText(TestHelper.chatRequestBodies()[0]), "why?")
            compare(JSON.parse(TestHelper.chatRequestBodies()[0]).chatsession, "500")
        }

        function test_regenerateOnlyAfterAQuestion_data() {
            return [
                { tag: "answer without question", messages: [{ role: "bot", text: "hello" }], row: 0, offered: false },
                { tag: "last is the question", messages: [{ role: "bot", text: "hi" }, { role: "user", text: "q" }],
                  row: 0, offered: false },
                { tag: "older answer", messages: [{ role: "user", text: "q" }, { role: "bot", text: "a" },
                                                  { role: "bot", text: "b" }], row: 1, offered: false },
                { tag: "picture answer", messages: [{ role: "user", text: "draw" }, { role: "bot", image: TestHelper.pngBase64(4, 4) }],
                  row: 1, offered: true },
            ]
        }
        function test_regenerateOnlyAfterAQuestion(data) {
            open()
            loadMessages(data.messages)
            compare(child("regenerateButton", bubbleAt(data.row, ListView.End)).visible, data.offered)
            compare(screen.chatState.canRegenerate(data.row), data.offered)
        }

        // --- code blocks ---

        function test_codeBlockCopiesTheCodeAlone_data() {
            return [
                { tag: "with language", text: "Try:\n\n```python\nprint('hi')\n\nx = 1\n```\nDone.", block: 0,
                  code: "print('hi')\n\nx = 1", language: "python" },
                { tag: "without language", text: "```\nls -la ~\n```", block: 0, code: "ls -la ~", language: "" },
                { tag: "second of two", text: "```c\nint a;\n```\n\nand\n\n```sh\necho \"$HOME\"\n```", block: 1,
                  code: "echo \"$HOME\"", language: "sh" },
            ]
        }
        function test_codeBlockCopiesTheCodeAlone(data) {
            open()
            loadMessages([{ role: "bot", viewMode: "markdown", text: data.text }])
            const body = child("markdownBody", bubbleAt(0))
            const blocks = []
            for (let i = 0; i < body.children.length; ++i) {
                const item = body.children[i].item
                if (item && item.objectName === "codeBlock")
                    blocks.push(item)
            }
            const block = blocks[data.block]
            verify(block)
            const label = child("codeLanguage", block)
            compare(label.visible, data.language !== "")
            compare(label.text, data.language)
            const copy = child("codeCopyButton", block)
            compare(copy.tip, "Copy code")
            mouseClick(copy)
            compare(TestHelper.clipboardText(), data.code)
            compare(TestHelper.clipboardCount(), 1)
            tryCompare(child("noticeText"), "text", "Code copied to clipboard!")
        }

        // --- right click ---

        function test_rightClickOpensTheMessageMenu_data() {
            return [
                { tag: "answer", row: 1, menu: "moreMenu", entries: ["regenerateEntry", "likeEntry", "dislikeEntry", "reportEntry"] },
                { tag: "question", row: 0, menu: "userMenu", entries: ["editEntry"] },
            ]
        }
        function test_rightClickOpensTheMessageMenu(data) {
            open()
            loadMessages([{ role: "user", text: "question" }, { role: "bot", text: "plain answer" }])
            const bubble = bubbleAt(data.row, ListView.End)
            const frame = child(data.row === 0 ? "userBubble" : "botBubble", bubble)
            mouseClick(frame, 6, 6, Qt.RightButton)
            const menu = child(data.menu, bubble)
            tryCompare(menu, "opened", true)
            for (const name of data.entries)
                verify(child(name, bubble).visible, name)
            if (data.row === 0) {
                mouseClick(child("editEntry", bubble))
                compare(screen.chatState.composer.text, "question")
            } else {
                mouseClick(child("likeEntry", bubble))
                tryCompare(child("noticeText"), "text", "You liked this response!")
            }
            tryCompare(menu, "visible", false)
        }

        function test_rightClickOnALinkCopiesItsAddress() {
            open()
            loadMessages([{ role: "bot", viewMode: "markdown", text: "[docs](https://docs.example/a?b=1) here" }])
            const bubble = bubbleAt(0)
            const text = child("markdownText", bubble)
            // Links stay inert on a left click.
            mouseClick(text, 8, text.height / 2)
            wait(50)
            compare(TestHelper.clipboardCount(), 0)

            mouseClick(text, 8, text.height / 2, Qt.RightButton)
            const menu = child("linkMenu", bubble)
            tryCompare(menu, "opened", true)
            compare(child("copyLinkEntry", bubble).text, "Copy link address")
            // The message's own menu is not shown (menus are built when they first open).
            const moreMenu = findChild(bubble, "moreMenu")
            verify(!moreMenu || !moreMenu.visible)
            mouseClick(child("copyLinkEntry", bubble))
            compare(TestHelper.clipboardText(), "https://docs.example/a?b=1")
            tryCompare(menu, "visible", false)

            // Beside the link the message's own menu opens.
            mouseClick(text, text.width - 4, text.height / 2, Qt.RightButton)
            tryCompare(child("moreMenu", bubble), "opened", true)
            verify(!menu.visible)
        }

        // --- like and dislike ---

        function test_likeAndDislikeShowTheirState() {
            open()
            loadMessages([{ role: "user", text: "q" }, { role: "bot", text: "a1" }, { role: "bot", text: "a2" }])
            const first = bubbleAt(1)
            const badge = child("reactionBadge", first)
            verify(!badge.visible)

            const choose = function(row, entry) {
                const b = bubbleAt(row, ListView.End)
                mouseClick(child("moreButton", b))
                tryCompare(child("moreMenu", b), "opened", true)
                mouseClick(child(entry, b))
                tryCompare(child("moreMenu", b), "visible", false)
            }
            choose(1, "likeEntry")
            tryVerify(function() { return child("reactionBadge", bubbleAt(1)).visible })
            compare(child("reactionBadge", bubbleAt(1)).name, "thumbUp")
            verify(child("likeEntry", bubbleAt(1)).checked)
            verify(!child("dislikeEntry", bubbleAt(1)).checked)
            verify(!child("reactionBadge", bubbleAt(2)).visible)
            // Liking again keeps it liked.
            choose(1, "likeEntry")
            verify(child("likeEntry", bubbleAt(1)).checked)
            compare(child("reactionBadge", bubbleAt(1)).name, "thumbUp")

            choose(1, "dislikeEntry")
            tryCompare(child("reactionBadge", bubbleAt(1)), "name", "thumbDown")
            verify(child("dislikeEntry", bubbleAt(1)).checked)
            verify(!child("likeEntry", bubbleAt(1)).checked)

            // Kept while the program runs: another chat and back.
            screen.chatState.startNewSessionConfirmed()
            tryCompare(list(), "count", 0)
            screen.chatState.startLoadSession("500")
            tryCompare(list(), "count", 3)
            waitForRendering(screen)
            compare(child("reactionBadge", bubbleAt(1)).name, "thumbDown")
            verify(child("reactionBadge", bubbleAt(1)).visible)
            verify(!child("reactionBadge", bubbleAt(2)).visible)
            // The stored document is untouched by the choice.
            verify(TestHelper.storedSession("500").indexOf("thumb") < 0)
        }
    }
}
