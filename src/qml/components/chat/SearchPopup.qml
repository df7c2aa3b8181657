import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// Search all conversations (Ctrl+K, the header's search button): a field and the conversations
// that match, each with its title and a line around the first match. Choosing one asks the
// screen to open it at that message. With folders, a box next to the field limits the search
// to one of them.
Popup {
    id: popup
    // Focus goes back where it was when this closes.
    PopupFocusReturn { popup: popup }
    /// A conversation was chosen: open it and show the message at `messageRow` (-1: none).
    signal resultChosen(string sessionId, int messageRow)
    readonly property alias searchState: search
    readonly property alias field: field
    readonly property alias resultList: results
    /// The folders to choose from: [{"folderId": ..., "name": ...}].
    property var folders: []

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(600, (parent ? parent.width : 600) - 32)
    height: Math.min(480, (parent ? parent.height : 480) - 64)
    padding: 12
    Overlay.modal: Rectangle { color: "#99000000" }
    onOpened: {
        field.selectAll()
        field.forceActiveFocus()
    }

    ConversationSearchState {
        id: search
        query: field.text
    }

    function choose(row) {
        const sessionId = search.results.sessionIdAt(row)
        if (sessionId === "")
            return
        popup.close()
        popup.resultChosen(sessionId, search.results.firstMessageAt(row))
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: qsTr("Search all chats")
                Accessible.name: qsTr("Search all chats")
                Keys.onDownPressed: results.incrementCurrentIndex()
                Keys.onUpPressed: results.decrementCurrentIndex()
                Keys.onReturnPressed: popup.choose(Math.max(0, results.currentIndex))
                Keys.onEnterPressed: popup.choose(Math.max(0, results.currentIndex))
            }
            ComboBox {
                id: folderBox
                objectName: "searchFolder"
                visible: popup.folders.length > 0
                Layout.preferredWidth: Math.min(implicitWidth, 200)
                textRole: "name"
                valueRole: "folderId"
                model: [{ folderId: "", name: qsTr("All chats") }].concat(popup.folders)
                Accessible.name: qsTr("Search in")
                onActivated: search.folderId = currentValue
                // A folder deleted meanwhile: every chat again.
                onModelChanged: Qt.callLater(() => {
                    const at = folderBox.indexOfValue(search.folderId)
                    folderBox.currentIndex = Math.max(0, at)
                    if (at < 0)
                        search.folderId = ""
                })
            }
        }

        Label {
            objectName: "searchEmpty"
            visible: field.text.trim() !== "" && !search.isSearching && results.count === 0
            text: qsTr("No chats found")
            opacity: 0.7
        }

        ListView {
            id: results
            objectName: "searchResults"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: search.results
            currentIndex: count > 0 ? 0 : -1
            highlightMoveDuration: 0
            ScrollBar.vertical: ScrollBar { }

            delegate: ItemDelegate {
                id: entry
                required property int index
                required property string sessionId
                required property string title
                required property string snippetHtml
                required property int matchCount
                required property int firstMessage
                objectName: "searchResult"
                width: ListView.view.width
                highlighted: ListView.isCurrentItem
                Accessible.name: title
                onClicked: popup.choose(index)
                contentItem: ColumnLayout {
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: entry.title
                            font.bold: true
                            elide: Text.ElideRight
                        }
                        Label {
                            text: qsTr("%n match(es)", "", entry.matchCount)
                            opacity: 0.6
                            font.pixelSize: 12
                        }
                    }
                    Label {
                        objectName: "searchSnippet"
                        Layout.fillWidth: true
                        textFormat: Text.StyledText
                        text: entry.snippetHtml
                        elide: Text.ElideRight
                        opacity: 0.85
                    }
                }
            }
        }
    }
}
