import QtQuick
import Quillmate

// The chat screen's keyboard shortcuts, window-wide. Their keys come from the shortcut table
// the shortcuts sheet lists. Search (Ctrl+K) and find (Ctrl+F) only announce themselves: the
// features that answer them connect to searchRequested() and findRequested().
Item {
    id: shortcuts
    required property ChatScreenState chatState
    /// The screen's popups and sheets; Escape closes the last open one in this list.
    property var popups: []
    /// The keys and descriptions of every shortcut.
    readonly property ShortcutListModel table: ShortcutListModel { }

    signal focusComposerRequested()
    /// Ctrl+Shift+S: open the conversations drawer.
    signal conversationsRequested()
    /// Ctrl+Shift+M: move the conversation (the focused row's, else the one shown) to a folder.
    signal moveToFolderRequested()
    signal settingsRequested()
    signal shortcutsRequested()
    /// Ctrl+K: search the conversations.
    signal searchRequested()
    /// Ctrl+F: find in the conversation on screen.
    signal findRequested()

    /// Closes the topmost open popup; with none open, stops the answer being written.
    function closeTopmostOrStop() {
        for (let i = popups.length - 1; i >= 0; --i) {
            const popup = popups[i]
            if (popup && popup.opened) {
                popup.close()
                return
            }
        }
        chatState.stop()
    }

    /// A new conversation at once, without asking: the current one stays in the drawer. An empty
    /// one on screen is kept as it is.
    function startNewConversation() {
        actions.startNewConversation(chatState)
        focusComposerRequested()
    }

    ChatShortcutActions { id: actions }

    Shortcut {
        objectName: "newChatShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("newChat")
        onActivated: shortcuts.startNewConversation()
    }
    Shortcut {
        objectName: "focusComposerShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("focusComposer")
        onActivated: shortcuts.focusComposerRequested()
    }
    Shortcut {
        objectName: "conversationsShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("conversations")
        onActivated: shortcuts.conversationsRequested()
    }
    Shortcut {
        objectName: "moveToFolderShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("moveToFolder")
        onActivated: shortcuts.moveToFolderRequested()
    }
    // Taken as the key reaches the window: a focused text field claims Ctrl+K for itself.
    WindowKeyShortcut {
        objectName: "searchShortcut"
        sequence: shortcuts.table.sequences("search")[0]
        window: shortcuts.Window.window
        onActivated: shortcuts.searchRequested()
    }
    Shortcut {
        objectName: "findShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("find")
        onActivated: shortcuts.findRequested()
    }
    Shortcut {
        objectName: "copyLastAnswerShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("copyLastAnswer")
        onActivated: actions.copyLastAnswer(shortcuts.chatState)
    }
    Shortcut {
        objectName: "closeOrStopShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("closeOrStop")
        onActivated: shortcuts.closeTopmostOrStop()
    }
    Shortcut {
        objectName: "textLargerShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("textLarger")
        onActivated: Appearance.increaseTextSize()
    }
    Shortcut {
        objectName: "textSmallerShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("textSmaller")
        onActivated: Appearance.decreaseTextSize()
    }
    Shortcut {
        objectName: "textResetShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("textReset")
        onActivated: Appearance.resetTextSize()
    }
    Shortcut {
        objectName: "settingsShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("settings")
        onActivated: shortcuts.settingsRequested()
    }
    Shortcut {
        objectName: "shortcutsShortcut"
        context: Qt.WindowShortcut
        sequences: shortcuts.table.sequences("shortcuts")
        onActivated: shortcuts.shortcutsRequested()
    }
}
