import QtQuick
import QtQuick.Controls
import QtTest
import Quillmate
import QuillmateTest

// The quick-ask window: typing, Enter asking through the main window's chat screen (the request
// checked byte for byte, the streamed answer appearing piece by piece and stored as the chat
// screen stores it), Esc closing, Ctrl+Enter handing the conversation to the main window.
Item {
    id: top
    width: 1000
    height: 720

    Component {
        id: screenComponent
        ChatScreen { anchors.fill: parent }
    }
    Component {
        id: signInComponent
        SignInScreen { anchors.fill: parent }
    }
    Component {
        id: quickAskComponent
        QuickAskWindow { }
    }

    SignalSpy { id: mainWindowSpy; target: QuickAsk; signalName: "mainWindowRequested" }
    SignalSpy { id: closedSpy; target: QuickAsk; signalName: "closed" }

    // Every value the answer took, in order: a streamed answer grows through several.
    property var answers: []
    Connections {
        target: QuickAsk
        function onAnswerChanged() { top.answers.push(QuickAsk.answer) }
    }

    TestCase {
        id: test
        name: "QuickAsk"
        when: windowShown

        property var screen: null
        property var quick: null

        function init() {
            TestHelper.reset()
            mainWindowSpy.clear()
            closedSpy.clear()
            top.answers = []
        }
        function cleanup() {
            if (quick)
                quick.destroy()
            quick = null
            if (screen)
                screen.destroy()
            screen = null
            wait(0)
        }
        function openScreen() {
            screen = screenComponent.createObject(top)
            verify(screen)
            waitForRendering(screen)
        }
        function openQuickAsk() {
            quick = quickAskComponent.createObject(null)
            verify(quick)
            QuickAsk.reset()
            quick.show()
            quick.requestActivate()
            tryCompare(quick, "active", true)
            tryVerify(() => child("quickAskField").activeFocus, 2000, "the line has the focus")
            return quick
        }
        function child(name) {
            const found = findChild(quick.contentItem, name)
            verify(found, "no item named " + name)
            return found
        }
        function type(text) { TestHelper.typeInWindow(quick, text) }
        function press(key, modifiers) { TestHelper.keyClickInWindow(quick, key, modifiers || 0) }
        function storedMessages(id) {
            const stored = TestHelper.storedSession(id)
            verify(stored !== "", "session " + id + " is stored")
            return JSON.parse(stored).messages
        }

        function test_everyControlHasAName() {
            openScreen()
            openQuickAsk()
            compare(child("quickAskField").Accessible.name, "Question")
            compare(child("quickAskBusy").Accessible.name, "Answering")
            compare(child("quickAskHint").Accessible.name, "Enter sends · Ctrl+Enter opens in Quillmate · Esc closes")
            verify(quick.flags & Qt.FramelessWindowHint)
            verify(quick.flags & Qt.WindowStaysOnTopHint)
        }

        function test_enterSendsAndTheAnswerStreams() {
            openScreen()
            TestHelper.scriptStreamedChat(["Paris ", "is the **capital**", " of France."], 50)
            openQuickAsk()
            type("Capital of France?")
            compare(QuickAsk.question, "Capital of France?")
            press(Qt.Key_Return)

            tryCompare(QuickAsk, "answer", "Paris is the **capital** of France.", 10000)
            tryCompare(QuickAsk, "busy", false, 5000)
            // Piece by piece: "Paris " was on screen before the rest had come.
            verify(top.answers.indexOf("Paris ") >= 0, JSON.stringify(top.answers))
            compare(child("quickAskField").text, "", "the line is ready for the next question")
            compare(child("quickAskAsked").text, "Capital of France?")
            const answer = child("quickAskAnswer")
            verify(answer.visible)
            verify(answer.height > 0)

            // One request, exactly as the chat screen sends it, in a new conversation that the
            // chat screen shows and stores.
            const session = QuickAsk.sessionId
            verify(session !== "")
            compare(screen.chatState.conversation.sessionId, session)
            const bodies = TestHelper.chatRequestBodies()
            compare(bodies.length, 1)
            compare(bodies[0], TestHelper.expectedChatBody("Capital of France?",
                                                           screen.chatState.selection.selectedModel, session, true))
            tryVerify(() => storedMessages(session).length === 2, 5000)
            const stored = storedMessages(session)
            compare(stored[0].role, "user")
            compare(stored[0].text, "Capital of France?")
            compare(stored[1].role, "bot")
            compare(stored[1].text, "Paris is the **capital** of France.")
            compare(stored[1].viewMode, "markdown")
            compare(stored[1].ended, undefined, "the answer ran to its end")

            // A second question continues the same conversation.
            type("And of Spain?")
            press(Qt.Key_Enter)
            tryCompare(QuickAsk, "busy", false, 10000)
            compare(QuickAsk.sessionId, session)
            compare(TestHelper.chatRequestBodies().length, 2)
            tryVerify(() => storedMessages(session).length === 4, 5000)
            compare(storedMessages(session)[2].text, "And of Spain?")
        }

        // A line with nothing to ask sends nothing.
        function test_nothingToSend_data() {
            return [ { tag: "empty", text: "" }, { tag: "spaces", text: "   " } ]
        }
        function test_nothingToSend(data) {
            openScreen()
            TestHelper.scriptChat("never", 0)
            openQuickAsk()
            type(data.text)
            press(Qt.Key_Return)
            wait(200)
            compare(TestHelper.chatRequests(), 0)
            compare(QuickAsk.sessionId, "")
            verify(!QuickAsk.busy)
        }

        function test_escCloses() {
            openScreen()
            openQuickAsk()
            type("never mind")
            press(Qt.Key_Escape)
            tryCompare(quick, "visible", false)
            compare(closedSpy.count, 1)
            compare(TestHelper.chatRequests(), 0)
        }

        // Ctrl+Enter: the main window is asked for, showing this conversation even when it had
        // moved to another one meanwhile; a line not sent yet goes to its composer.
        function test_ctrlEnterOpensTheConversationInTheMainWindow_data() {
            return [
                { tag: "after an answer", ask: true, pending: "" },
                { tag: "with a line not sent", ask: true, pending: "one more thing" },
                { tag: "before any question", ask: false, pending: "draft" },
            ]
        }
        function test_ctrlEnterOpensTheConversationInTheMainWindow(data) {
            openScreen()
            TestHelper.scriptChat("Done.", 0)
            TestHelper.saveSession("500", "Elsewhere", JSON.stringify([{ role: "user", text: "old" }]))
            openQuickAsk()
            let session = ""
            if (data.ask) {
                type("Do it")
                press(Qt.Key_Return)
                tryCompare(QuickAsk, "answer", "Done.", 10000)
                tryCompare(QuickAsk, "busy", false, 5000)
                session = QuickAsk.sessionId
                // The main window moved on to another conversation.
                screen.chatState.startLoadSession("500")
                tryCompare(screen.chatState.conversation, "sessionId", "500")
            }
            type(data.pending)
            press(Qt.Key_Return, Qt.ControlModifier)
            tryCompare(mainWindowSpy, "count", 1)
            compare(mainWindowSpy.signalArguments[0][0], session)
            tryCompare(quick, "visible", false)
            if (data.ask)
                tryCompare(screen.chatState.conversation, "sessionId", session, 5000)
            compare(screen.chatState.composer.text, data.pending)
            compare(TestHelper.chatRequests(), data.ask ? 1 : 0)
        }

        // With no chat screen (not signed in), the window says so instead of asking.
        function test_withoutAChatScreenNothingIsAsked() {
            openQuickAsk()
            type("Hello")
            press(Qt.Key_Return)
            tryVerify(() => QuickAsk.status !== "", 15000)
            compare(child("quickAskStatus").text, "Sign in to Quillmate first: Ctrl+Enter opens its window.")
            verify(child("quickAskStatus").visible)
            compare(TestHelper.chatRequests(), 0)
            compare(QuickAsk.question, "Hello", "the line is kept")
        }

        // On the sign-in screen no chat screen comes without the user: the window says so at
        // once instead of waiting out the start-up's grace period.
        function test_onTheSignInScreenTheWindowSaysSoAtOnce() {
            screen = signInComponent.createObject(top)
            verify(screen)
            waitForRendering(screen)
            openQuickAsk()
            type("Hello")
            press(Qt.Key_Return)
            tryVerify(() => QuickAsk.status !== "", 3000, "the answer to a signed-out question comes at once")
            compare(child("quickAskStatus").text, "Sign in to Quillmate first: Ctrl+Enter opens its window.")
            verify(!QuickAsk.busy)
            compare(TestHelper.chatRequests(), 0)
        }
    }
}
