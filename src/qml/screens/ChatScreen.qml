import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// The chat screen: header with the selectors, the message area above the composer in a
// centred column at most 768 wide, the session drawer, its dialogs, and the sheets.
Item {
    id: root
    property ChatScreenState chatState: ChatScreenState { }
    readonly property alias drawer: sessionDrawer
    readonly property alias messageArea: messageArea
    readonly property alias searchPopup: searchPopup
    readonly property alias findBar: findBar

    Component.onCompleted: {
        chatState.start()
        const input = findByName(root, "messageInput")
        if (input)
            input.forceActiveFocus()
    }
    Component.onDestruction: chatState.close()

    function findByName(item, name) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === name)
                return child
            const found = findByName(child, name)
            if (found)
                return found
        }
        return null
    }

    // Header and body move aside while the drawer is open.
    Item {
        id: frame
        anchors.fill: parent
        anchors.leftMargin: root.chatState.isDrawerOpen ? sessionDrawer.width : 0
        Behavior on anchors.leftMargin { NumberAnimation { duration: 250 } }

        ChatHeader {
            id: header
            objectName: "chatHeader"
            chatState: root.chatState
            anchors.left: parent.left
            anchors.right: parent.right
            onMenuRequested: sessionDrawer.open()
            onSearchRequested: searchPopup.open()
            onSettingsRequested: settingsSheet.open()
            onShortcutsRequested: shortcutsSheet.open()
        }

        Item {
            id: body
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(768, parent.width)

            FindBar {
                id: findBar
                objectName: "findBar"
                chatState: root.chatState
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                height: implicitHeight
                onCurrentMatchChanged: messageArea.positionAtMessage(findBar.finderState().currentRow, true)
            }
            MessageArea {
                id: messageArea
                chatState: root.chatState
                findState: findBar.visible ? findBar.finderState() : null
                anchors.top: findBar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: queuedList.top
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                windowHeight: root.Window.height > 0 ? root.Window.height : root.height
                onTextSheetRequested: text => {
                    textSheet.load().text = text
                    textSheet.open()
                }
            }
            QueuedList {
                id: queuedList
                objectName: "queuedList"
                chatState: root.chatState
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: composer.top
                anchors.leftMargin: 8
                anchors.rightMargin: 8
            }
            Composer {
                id: composer
                objectName: "composer"
                chatState: root.chatState
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                onNewChatRequested: newChatDialog.open()
            }
        }
    }

    SessionDrawer {
        id: sessionDrawer
        objectName: "sessionDrawer"
        chatState: root.chatState
        onNewChatRequested: newChatDialog.open()
        onClearChatRequested: clearChatDialog.open()
        onSettingsRequested: settingsSheet.open()
    }

    // The tray's "New conversation" starts one at once, as Ctrl+N does.
    Connections {
        target: WindowPresence
        function onNewConversationRequested() { chatShortcuts.startNewConversation() }
    }

    // Dialogs and sheets are built the first time they open (LazyPopup).
    LazyPopup {
        id: newChatDialog
        parentItem: root
        component: ConfirmDialog {
            objectName: "newChatDialog"
            title: qsTr("Start New Chat?")
            text: qsTr("Are you sure you want to start a new chat? This will clear the current chat.")
            yesText: qsTr("Yes")
            onAnswered: yes => {
                if (yes)
                    root.chatState.startNewSessionConfirmed()
            }
        }
    }
    LazyPopup {
        id: clearChatDialog
        parentItem: root
        component: ConfirmDialog {
            objectName: "clearChatDialog"
            title: qsTr("Clear Current Chat?")
            text: qsTr("Are you sure you want to clear current chat? This action cannot be undone.")
            yesText: qsTr("Clear")
            onAnswered: yes => {
                if (!yes)
                    return
                root.chatState.startClearChats()
                sessionDrawer.close()
            }
        }
    }

    LazyPopup { id: textSheet; parentItem: root; component: TextSheet { objectName: "textSheet" } }

    // --- search all chats (Ctrl+K) and find in this chat (Ctrl+F) ---
    LazyPopup {
        id: searchPopup
        parentItem: root
        component: SearchPopup {
            objectName: "searchPopup"
            folders: root.chatState.sessions.folders
            onResultChosen: (sessionId, messageRow) => {
                messageArea.revealAfterLoad(sessionId, messageRow)
                root.chatState.startLoadSession(sessionId)
            }
        }
    }
    // Ctrl+K and Ctrl+F come from the screen's shortcuts (chatShortcuts below).
    // --- end of search and find ---

    // Above the text field, which would otherwise take a dropped file as text.
    FileDropArea {
        objectName: "fileDropArea"
        anchors.fill: parent
        chatState: root.chatState
    }

    NoticeBar {
        id: notice
        objectName: "noticeBar"
        onActionTriggered: root.chatState.logout()
    }

    // A weather or news key the settings hold was refused: the way to mend it is the settings.
    NoticeBar {
        id: keyNotice
        objectName: "keyNotice"
        onActionTriggered: settingsSheet.open()
    }

    // Why a request failed, with a way to ask again.
    NoticeBar {
        id: retryNotice
        objectName: "retryNotice"
        onActionTriggered: root.chatState.regenerateLastAnswer()
    }

    // The undo of a deleted conversation: its own bar, as the other one's action signs in again.
    NoticeBar {
        id: undoNotice
        objectName: "undoNotice"
        property string sessionId
        /// Set when the deleted thing was a folder.
        property string folderId
        durationMs: 5000
        onActionTriggered: {
            if (folderId !== "")
                root.chatState.conversation.library.undoDeleteFolder(folderId)
            else
                root.chatState.conversation.library.undoDelete(sessionId)
        }
    }
    Connections {
        target: root.chatState.conversation.library
        function onSessionDeleted(sessionId, text, action) {
            notice.visible = false
            undoNotice.sessionId = sessionId
            undoNotice.folderId = ""
            undoNotice.show(text, action)
        }
        function onFolderDeleted(folderId, text, action) {
            notice.visible = false
            undoNotice.folderId = folderId
            undoNotice.show(text, action)
        }
    }

    LazyPopup {
        id: articleSheet; parentItem: root
        component: ArticleFormSheet { objectName: "articleSheet"; chatState: root.chatState }
    }
    LazyPopup {
        id: quizSheet; parentItem: root
        component: QuizFormSheet { objectName: "quizSheet"; chatState: root.chatState }
    }
    LazyPopup {
        id: imageSheet; parentItem: root
        component: ImageFormSheet { objectName: "imageSheet"; chatState: root.chatState }
    }
    LazyPopup {
        id: configureSheet; parentItem: root
        component: ConfigurePromptModal { objectName: "configurePromptSheet"; chatState: root.chatState }
    }
    LazyPopup {
        id: promptsSheet; parentItem: root
        component: PredefinedPromptsModal { objectName: "quickPromptsSheet"; chatState: root.chatState }
    }
    LazyPopup {
        id: reportDialog; parentItem: root
        component: ReportDialog { objectName: "reportDialog"; chatState: root.chatState }
    }
    LazyPopup {
        id: reviewDialog; parentItem: root
        component: ReviewDialog { objectName: "reviewDialog"; chatState: root.chatState }
    }

    // --- Keyboard shortcuts, settings ---
    readonly property alias shortcuts: chatShortcuts
    LazyPopup { id: settingsSheet; parentItem: root; component: SettingsSheet { } }
    LazyPopup {
        id: shortcutsSheet
        parentItem: root
        component: ShortcutsSheet { table: chatShortcuts.table }
    }
    ChatShortcuts {
        id: chatShortcuts
        objectName: "chatShortcuts"
        chatState: root.chatState
        popups: [findBar, sessionDrawer, newChatDialog, clearChatDialog, textSheet, articleSheet, quizSheet,
                 imageSheet, configureSheet, promptsSheet, reportDialog, reviewDialog,
                 settingsSheet, shortcutsSheet, searchPopup]
        onFocusComposerRequested: {
            const input = root.findByName(composer, "messageInput")
            if (input)
                input.forceActiveFocus(Qt.ShortcutFocusReason)
        }
        onConversationsRequested: sessionDrawer.open()
        onMoveToFolderRequested: sessionDrawer.openMoveMenu(sessionDrawer.focusedOrShownSession())
        onSettingsRequested: settingsSheet.open()
        onShortcutsRequested: shortcutsSheet.open()
        onSearchRequested: searchPopup.open()
        onFindRequested: findBar.show()
    }
    // --- end of keyboard shortcuts, settings ---

    // --- screen reader: new answers and notices are announced, focus stays put ---
    AnswerStatus { id: answerStatus; objectName: "answerStatus"; chatState: root.chatState }
    // --- end of screen reader ---

    Connections {
        target: root.chatState
        function onNoticeRequested(text) {
            retryNotice.visible = false
            keyNotice.visible = false
            notice.show(text)
        }
        function onSignInAgainRequested(text) { notice.show(text, qsTr("Sign in again")) }
        function onKeySettingCheckRequested(text) {
            notice.visible = false
            keyNotice.show(text, qsTr("Open settings"))
        }
        function onRetryNoticeRequested(text) {
            notice.visible = false
            retryNotice.show(text, qsTr("Try again"))
        }
        function onArticleModalRequested() { articleSheet.open() }
        function onQuizModalRequested() { quizSheet.open() }
        function onImageModalRequested() { imageSheet.open() }
        function onConfigurePromptModalRequested() { configureSheet.open() }
        function onPredefinedPromptsModalRequested() { promptsSheet.open() }
        function onReportDialogRequested(content, isImage, hasContent) {
            const dialog = reportDialog.load()
            dialog.content = content
            dialog.isImage = isImage
            dialog.hasContent = hasContent
            dialog.open()
        }
        function onReviewDialogRequested() { reviewDialog.open() }
    }
}
