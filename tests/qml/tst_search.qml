import QtQuick
import QtQuick.Controls
import QtTest
import Quillmate
import QuillmateTest

// Search all chats (Ctrl+K, the header's button) and find in this chat (Ctrl+F) on the real
// chat screen: typing, the results, opening a result at its message, stepping through matches.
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
        name: "Search"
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
        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        // A long conversation whose message `at` alone says `word`.
        function longConversation(count, at, word) {
            const messages = []
            for (let i = 0; i < count; ++i) {
                const text = i === at ? "Here it is: " + word + "." : "Message number " + i + " of a long chat."
                messages.push({ role: i % 2 ? "bot" : "user", text: text })
            }
            return messages
        }
        // True when row `row` of the message list lies wholly in its viewport.
        function rowInView(row) {
            const l = list()
            const item = l.itemAtIndex(row)
            return item !== null && item.y >= l.contentY - 1 && item.y + item.height <= l.contentY + l.height + 1
        }

        function test_ctrlKOpensTheChosenChatAtItsMessage() {
            TestHelper.saveSession("100", "Long chat", JSON.stringify(longConversation(60, 41, "Crème brûlée")))
            TestHelper.saveSession("200", "Other chat", JSON.stringify(longConversation(5, -1, "")))
            open()
            keyClick(Qt.Key_K, Qt.ControlModifier)
            tryCompare(screen.searchPopup, "opened", true)
            verify(child("searchField", screen.searchPopup.contentItem).activeFocus)
            type("CREME")
            const results = child("searchResults", screen.searchPopup.contentItem)
            tryCompare(results, "count", 1)
            // Each typed letter starts a search; under load an earlier one ("CRE") may still be
            // shown for a moment before the last one's results replace it.
            tryVerify(() => child("searchSnippet", results.itemAtIndex(0)).text === "Here it is: <b>Crème</b> brûlée.",
                      5000, child("searchSnippet", results.itemAtIndex(0)).text)
            const entry = results.itemAtIndex(0)
            compare(entry.title, "Long chat")
            compare(entry.firstMessage, 41)
            keyClick(Qt.Key_Return)
            tryCompare(screen.searchPopup, "visible", false)
            tryCompare(screen.chatState.conversation, "sessionId", "100")
            tryCompare(list(), "count", 60)
            tryVerify(() => rowInView(41), 3000, "the matching message is not in view")
            verify(!rowInView(59))
            // The matching message is outlined for a moment, and only that one.
            tryCompare(list().itemAtIndex(41), "isSearchTarget", true)
            compare(child("botBubble", list().itemAtIndex(41)).border.width, 2)
            compare(list().itemAtIndex(40).isSearchTarget, false)
            tryCompare(list().itemAtIndex(41), "isSearchTarget", false, 5000)
        }

        function test_headerButtonSearchAndChooseByClick() {
            TestHelper.saveSession("100", "Zürich trip", JSON.stringify(longConversation(3, 2, "zurich")))
            TestHelper.saveSession("200", "Zurich food", JSON.stringify(longConversation(50, 10, "ZÜRICH")))
            open()
            mouseClick(child("searchButton"))
            tryCompare(screen.searchPopup, "opened", true)
            type("zurich")
            const results = child("searchResults", screen.searchPopup.contentItem)
            tryCompare(results, "count", 2)
            compare(results.itemAtIndex(0).sessionId, "200") // newest first
            mouseClick(results.itemAtIndex(0))
            tryCompare(screen.chatState.conversation, "sessionId", "200")
            tryVerify(() => rowInView(10), 3000)
            // Nothing matches: a line says so.
            keyClick(Qt.Key_K, Qt.ControlModifier)
            tryCompare(screen.searchPopup, "opened", true)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            type("nowhere")
            tryVerify(() => child("searchEmpty", screen.searchPopup.contentItem).visible)
            keyClick(Qt.Key_Escape)
            tryCompare(screen.searchPopup, "visible", false)
        }

        function test_ctrlFMarksTheWordsInAnswers() {
            const messages = longConversation(6, -1, "")
            messages[1] = { role: "bot", text: "**Paris** is lovely; so is *pâris*.", viewMode: "markdown" }
            messages[3] = { role: "bot", text: "Nothing here.", viewMode: "markdown" }
            messages[4] = { role: "user", text: "Is <Paris>\n  far?" }
            TestHelper.saveSession("400", "Marks", JSON.stringify(messages))
            open()
            screen.chatState.startLoadSession("400")
            tryCompare(list(), "count", 6)
            keyClick(Qt.Key_F, Qt.ControlModifier)
            type("paris")
            tryCompare(child("findCount"), "text", "1 of 3")
            const marked = child("markdownText", list().itemAtIndex(1))
            // The document's HTML as Qt writes it back: one marked run per match.
            const marks = html => (html.match(/background-color:#ffc107/g) || []).length
            // Each match is marked, inside its bold or italic run, and nothing else is.
            tryVerify(() => marks(marked.text) === 2, 3000, marked.text)
            compare(marked.getText(0, marked.length), "Paris is lovely; so is pâris.")
            compare(marks(child("markdownText", list().itemAtIndex(3)).text), 0)
            // A plain message (the user's own) is marked too, its characters and lines unchanged.
            const question = child("plainText", list().itemAtIndex(4))
            tryVerify(() => marks(question.text) === 1, 3000, question.text)
            const shown = question.getText(0, question.length)
            verify(/^Is <Paris>[\n\u2028\u2029]  far\?$/.test(shown), JSON.stringify(shown))
            compare(marks(child("plainText", list().itemAtIndex(0)).text), 0)
            // Closing the bar takes the marks away.
            child("findField").forceActiveFocus()
            keyClick(Qt.Key_Escape)
            tryVerify(() => marks(marked.text) === 0)
        }

        function test_ctrlFCountsAndSteps() {
            const messages = longConversation(40, -1, "")
            messages[3].text = "Paris in spring"
            messages[20].text = "PARIS and Pâris"
            messages[35].text = "Back to paris"
            TestHelper.saveSession("300", "Find", JSON.stringify(messages))
            open()
            screen.chatState.startLoadSession("300")
            tryCompare(list(), "count", 40)
            const bar = child("findBar")
            verify(!bar.visible)
            keyClick(Qt.Key_F, Qt.ControlModifier)
            tryCompare(bar, "visible", true)
            verify(child("findField").activeFocus)
            type("paris")
            const count = child("findCount")
            tryCompare(count, "text", "1 of 4")
            tryVerify(() => rowInView(3))
            keyClick(Qt.Key_Return)
            compare(count.text, "2 of 4")
            tryVerify(() => rowInView(20))
            // The current bubble outlined more strongly than the other matching ones.
            const current = list().itemAtIndex(20)
            compare(current.isCurrentFindMatch, true)
            compare(child("userBubble", current).border.width, 2)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Return)
            compare(count.text, "4 of 4")
            tryVerify(() => rowInView(35))
            keyClick(Qt.Key_Return) // wraps to the first
            compare(count.text, "1 of 4")
            keyClick(Qt.Key_Return, Qt.ShiftModifier) // and back to the last
            compare(count.text, "4 of 4")
            mouseClick(child("findPrevious"))
            compare(count.text, "3 of 4")
            mouseClick(child("findNext"))
            compare(count.text, "4 of 4")
            // Escape closes the bar; no bubble stays outlined.
            child("findField").forceActiveFocus()
            keyClick(Qt.Key_Escape)
            tryCompare(bar, "visible", false)
            compare(screen.messageArea.findState, null)
            compare(list().itemAtIndex(35).isFindMatch, false)
        }
    }
}
