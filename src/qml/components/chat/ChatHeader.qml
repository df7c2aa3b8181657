import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillmate

// The header: the menu button that opens the session drawer, the open conversation's title,
// then the chat mode and model selectors side by side at equal widths.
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
        // Which conversation is open: its title as the drawer shows it, a rename included.
        Label {
            objectName: "conversationTitle"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 0
            text: header.chatState.conversation.title
            color: Theme.text
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        // The selectors share their part equally, to the pixel, whatever the title's width.
        Item {
            id: selectors
            readonly property real each: Math.floor((width - 8) / 2)
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            Layout.fillHeight: true
            implicitHeight: modeSelector.implicitHeight
            SelectorBox {
                id: modeSelector
                objectName: "modeSelector"
                Accessible.name: qsTr("Chat mode")
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: selectors.each
                model: header.chatState.selection.modes
                valueRole: "key"
                currentIndex: header.indexIn(header.chatState.selection.modes, "key", header.chatState.selection.selectedMode)
                // Every choice counts, the one already shown too: it opens that mode's form again.
                onActivated: index => header.chatState.chooseMode(valueAt(index))
            }
            SelectorBox {
                objectName: "modelSelector"
                Accessible.name: qsTr("Model")
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: selectors.each
                model: header.chatState.selection.models
                valueRole: "id"
                currentIndex: header.indexIn(header.chatState.selection.models, "id", header.chatState.selection.selectedModel)
                onActivated: index => header.chatState.selection.selectedModel = valueAt(index)
            }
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
