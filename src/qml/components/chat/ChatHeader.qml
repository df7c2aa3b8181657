import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillmate

// The header: the menu button that opens the session drawer, then the chat mode and model
// selectors side by side at equal widths.
ToolBar {
    id: header
    required property ChatScreenState chatState
    signal menuRequested()
    signal searchRequested()
    /// The header menu's entries.
    signal settingsRequested()
    signal shortcutsRequested()

    function indexIn(entries, role, value) {
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i][role] === value)
                return i
        }
        return -1
    }

    Material.background: Theme.titleBar
    Material.elevation: GraphicsInfo.api === GraphicsInfo.Software ? 0 : 4

    RowLayout {
        anchors.fill: parent
        anchors.rightMargin: 8
        spacing: 8

        IconButton {
            objectName: "menuButton"
            Accessible.name: qsTr("Conversations menu")
            iconName: "menu"
            tip: qsTr("Menu")
            onClicked: header.menuRequested()
        }
        SelectorBox {
            objectName: "modeSelector"
            Accessible.name: qsTr("Chat mode")
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            model: header.chatState.selection.modes
            valueRole: "key"
            currentIndex: header.indexIn(header.chatState.selection.modes, "key", header.chatState.selection.selectedMode)
            // Every choice counts, the one already shown too: it opens that mode's form again.
            onActivated: index => header.chatState.chooseMode(valueAt(index))
        }
        SelectorBox {
            objectName: "modelSelector"
            Accessible.name: qsTr("Model")
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            model: header.chatState.selection.models
            valueRole: "id"
            currentIndex: header.indexIn(header.chatState.selection.models, "id", header.chatState.selection.selectedModel)
            onActivated: index => header.chatState.selection.selectedModel = valueAt(index)
        }
        IconButton {
            objectName: "searchButton"
            iconName: "search"
            tip: qsTr("Search all chats")
            onClicked: header.searchRequested()
        }
        // Export, import and restore.
        ExchangeMenu {
            chatState: header.chatState
        }
        IconButton {
            objectName: "headerMenuButton"
            Accessible.name: qsTr("Settings and shortcuts")
            iconName: "settings"
            tip: qsTr("Settings and shortcuts")
            onClicked: headerMenu.open()
            PopupFocusReturn { popup: headerMenu }
            FittedMenu {
                id: headerMenu
                objectName: "headerMenu"
                // Below the button, its right edge under the button's: the button sits at the
                // window's right edge.
                x: parent.width - width
                y: parent.height
                MenuItem {
                    objectName: "settingsMenuItem"
                    text: qsTr("Settings")
                    onTriggered: header.settingsRequested()
                }
                MenuItem {
                    objectName: "shortcutsMenuItem"
                    text: qsTr("Keyboard shortcuts")
                    onTriggered: header.shortcutsRequested()
                }
            }
        }
    }
}
