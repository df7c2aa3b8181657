import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// One message: a user bubble on the right (#2A2A2A) or a bot bubble on the left (#424242), its
// body (markdown, plain text or picture) and its action row.
Item {
    id: delegate
    required property string role
    required property string text
    required property string imageKey
    required property string viewMode
    required property bool isUser
    required property bool hasImage
    required property bool isMarkdown
    required property string shownText // the text in the window's language
    required property string readableText // the shown text without markup, for screen readers
    required property string ended // "stopped" or "cutOff" for a partial answer, else ""
    required property int versionCount // how many versions a regenerated answer has (else 1)
    required property int shownVersion // the 0-based place of the version shown
    required property int index

    readonly property ChatScreenState chatState: ListView.view ? ListView.view.chatState : null
    // --- find in conversation: matching bubbles outlined, the current one brighter ---
    readonly property var findState: ListView.view ? ListView.view.findState : null
    readonly property bool isFindMatch: findState !== null && findState.matchingRows.indexOf(index) >= 0
    readonly property bool isCurrentFindMatch: findState !== null && findState.currentRow === index
    /// The message a search result opened, for a moment.
    readonly property bool isSearchTarget: ListView.view !== null && ListView.view.flashRow === index
    // --- end of find in conversation ---
    readonly property real listWidth: ListView.view ? ListView.view.width : 400
    readonly property real bodyMaxWidth: Math.max(120, Math.min(listWidth * 0.85, 720) - 2 * bubble.padding)
    readonly property string sessionId: chatState ? chatState.conversation.sessionId : ""
    /// {name, isImage, thumbnail} of what went with a sent message; empty when nothing did.
    readonly property var sentAttachment: isUser && chatState
        ? chatState.composer.sentAttachments.at(sessionId, index, text, chatState.composer.sentAttachments.revision)
        : ({})
    /// 0 none, 1 liked, 2 disliked (MessageReactions).
    readonly property int reaction: !isUser && chatState
        ? chatState.messageActions.reactions.at(sessionId, index, text, chatState.messageActions.reactions.revision)
        : 0
    readonly property bool canRegenerate: chatState !== null && ListView.view !== null
        && ListView.view.count > 0 && chatState.canRegenerate(index)
    // The menus are built the first time they open: a long conversation shows many bubbles, and
    // most of their menus never open.
    property Menu moreMenu: null
    property Menu userMenu: null
    property Menu linkMenu: null
    function builtMoreMenu() {
        if (!moreMenu)
            moreMenu = moreMenuComponent.createObject(delegate, { owner: delegate })
        return moreMenu
    }
    function openContextMenu(point) {
        const address = bodyLoader.item && bodyLoader.item.linkAddressAt
                ? bodyLoader.item.linkAddressAt(bubble.mapToItem(bodyLoader.item, point.x, point.y)) : ""
        if (address !== "") {
            if (!linkMenu)
                linkMenu = linkMenuComponent.createObject(delegate, { owner: delegate })
            linkMenu.address = address
            linkMenu.popup(bubble, point.x, point.y)
        } else if (isUser) {
            if (!userMenu)
                userMenu = userMenuComponent.createObject(delegate, { owner: delegate })
            userMenu.popup(bubble, point.x, point.y)
        } else {
            builtMoreMenu().popup(bubble, point.x, point.y)
        }
    }
    signal longPressed(string text)
    /// What a screen reader reads for the body: the text as shown (a rendered answer without its
    /// markup), or that it is a picture.
    readonly property string accessibleBody: hasImage && text.trim() === "" ? qsTr("a picture") : readableText
    function showTextSheet() {
        ListView.view.longPressed(hasImage ? "" : text)
    }

    /// A regenerated answer streams in this row's place: the live bubble stands here instead.
    readonly property bool replacedByLive: !isUser && chatState !== null && chatState.streamingAnswer.active
        && chatState.streamingAnswer.replacesRow === index

    width: listWidth
    height: replacedByLive ? liveInPlace.height : bubble.height + 12

    Loader {
        id: liveInPlace
        active: delegate.replacedByLive
        visible: active
        sourceComponent: LiveAnswerBubble {
            chatState: delegate.chatState
            view: delegate.ListView.view
            listWidth: delegate.listWidth
            row: delegate.index
            yInList: delegate.y
        }
    }

    Rectangle {
        id: bubble
        objectName: delegate.isUser ? "userBubble" : "botBubble"
        visible: !delegate.replacedByLive
        Accessible.role: Accessible.ListItem
        Accessible.name: delegate.isUser ? qsTr("You: %1").arg(delegate.accessibleBody)
                                         : qsTr("Quillmate: %1").arg(delegate.accessibleBody)
        readonly property int padding: 12
        anchors.right: delegate.isUser ? parent.right : undefined
        anchors.left: delegate.isUser ? undefined : parent.left
        anchors.top: parent.top
        anchors.topMargin: 6
        color: delegate.isUser ? Theme.userBubble : Theme.botBubble
        radius: 14
        border.width: delegate.isCurrentFindMatch || delegate.isSearchTarget ? 2 : delegate.isFindMatch ? 1 : 0
        border.color: delegate.isCurrentFindMatch || delegate.isSearchTarget ? "#FFC107" : "#8AB4F8"
        width: Math.max(bodyLoader.width, actions.implicitWidth, sentAttachmentRow.implicitWidth)
               + 2 * padding
        height: column.height + 2 * padding

        TapHandler {
            // A long press anywhere on the bubble shows its text in a sheet (empty for a picture);
            // the text itself forwards its own long presses here.
            onLongPressed: delegate.showTextSheet()
        }
        TapHandler {
            // A right click opens the message's menu, or the link menu over a link.
            acceptedButtons: Qt.RightButton
            onTapped: eventPoint => delegate.openContextMenu(eventPoint.position)
        }

        Column {
            id: column
            x: bubble.padding
            y: bubble.padding
            width: bubble.width - 2 * bubble.padding
            spacing: 4

            // What went with a sent message: a thumbnail for a picture, a chip for any other file.
            // Built only for a message that had one.
            Loader {
                id: sentAttachmentRow
                objectName: "sentAttachment"
                anchors.right: parent.right
                active: delegate.sentAttachment.name !== undefined
                visible: active
                sourceComponent: sentAttachmentComponent
            }

            Loader {
                id: bodyLoader
                sourceComponent: delegate.hasImage ? imageBody
                               : delegate.isMarkdown ? markdownBody : plainBody
            }

            // How a partial answer ended, under its text. Built only for such an answer.
            Loader {
                id: endedMark
                active: delegate.ended !== "" && !delegate.isUser
                visible: active
                sourceComponent: Text {
                    objectName: "endedMark"
                    readonly property bool stopped: delegate.ended === "stopped"
                    text: stopped ? qsTr("Stopped") : qsTr("Cut off")
                    Accessible.role: Accessible.StaticText
                    Accessible.name: stopped ? qsTr("The answer was stopped")
                                             : qsTr("The answer was cut off")
                    color: Theme.text
                    opacity: 0.7
                    font.italic: true
                    font.pixelSize: Theme.px(13)
                }
            }

            // A question whose answer was stopped before anything came: it says so, and the last
            // one can be asked again.
            Loader {
                id: stoppedQuestion
                anchors.right: parent.right
                active: delegate.isUser && delegate.ended === "stopped"
                visible: active
                sourceComponent: Row {
                    spacing: 8
                    Text {
                        objectName: "stoppedQuestionMark"
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Stopped")
                        Accessible.role: Accessible.StaticText
                        Accessible.name: qsTr("The answer to this question was stopped")
                        color: Theme.text
                        opacity: 0.7
                        font.italic: true
                        font.pixelSize: Theme.px(13)
                    }
                    Button {
                        objectName: "retryStoppedButton"
                        flat: true
                        text: qsTr("Retry")
                        Accessible.name: qsTr("Ask this question again")
                        visible: delegate.chatState !== null && delegate.ListView.view !== null
                                 && delegate.index === delegate.ListView.view.count - 1
                                 && !delegate.chatState.isLoading
                        onClicked: delegate.chatState.regenerateLastAnswer()
                    }
                }
            }

            // A question has only its edit button; an answer has the rest.
            Loader {
                id: actions
                objectName: "actionRow"
                anchors.right: parent.right
                sourceComponent: delegate.isUser ? userActions : botActions
            }
        }
    }

    Component {
        id: sentAttachmentComponent
        Row {
            spacing: 6
            Image {
                objectName: "sentThumbnail"
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Attached picture %1").arg(delegate.sentAttachment.name || "")
                visible: delegate.sentAttachment.isImage === true
                source: visible ? delegate.sentAttachment.thumbnail : ""
                width: Math.min(implicitWidth, 160)
                height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
                fillMode: Image.PreserveAspectFit
            }
            Rectangle {
                objectName: "sentFileChip"
                visible: delegate.sentAttachment.name !== undefined && delegate.sentAttachment.isImage !== true
                color: Theme.codeBlock
                radius: 8
                implicitWidth: chipRow.implicitWidth + 16
                implicitHeight: chipRow.implicitHeight + 8
                width: implicitWidth
                height: implicitHeight
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    ComposerIcon { name: "file"; size: 20; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "sentFileName"
                        text: delegate.sentAttachment.name || ""
                        color: Theme.text
                        font.pixelSize: 14
                        elide: Text.ElideMiddle
                        width: Math.min(implicitWidth, 240)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }
    Component {
        id: userActions
        RowLayout {
            spacing: 0
            IconButton {
                objectName: "editButton"
                iconName: "edit"
                tip: qsTr("Edit message")
                onClicked: delegate.chatState.messageActions.editMessage(delegate.index)
            }
        }
    }
    Component {
        id: botActions
        RowLayout {
            spacing: 0
            Loader {
                // Built only for an answer that has been regenerated.
                active: delegate.versionCount > 1
                visible: active
                sourceComponent: AnswerVersionSwitcher {
                    count: delegate.versionCount
                    shown: delegate.shownVersion
                    onShowRequested: index => delegate.chatState.messageActions.showVersion(delegate.index, index)
                }
            }
            IconButton {
                objectName: "copyButton"
                Accessible.name: qsTr("Copy message")
                iconName: "copy"
                tip: qsTr("Copy")
                onClicked: delegate.chatState.messageActions.copyMessage(delegate.index)
            }
            IconButton {
                objectName: "shareButton"
                Accessible.name: qsTr("Share message")
                iconName: "share"
                tip: qsTr("Share")
                onClicked: delegate.chatState.messageActions.shareMessage(delegate.index)
            }
            IconButton {
                objectName: "markdownToggle"
                iconName: "eye"
                crossed: delegate.isMarkdown
                tip: delegate.isMarkdown ? qsTr("Hide Markdown") : qsTr("Show Markdown")
                onClicked: delegate.chatState.messageActions.toggleViewMode(delegate.index)
            }
            IconButton {
                objectName: "speakButton"
                Accessible.name: qsTr("Read aloud")
                Accessible.description: qsTr("Text-to-Speech")
                iconName: delegate.chatState && delegate.chatState.messageActions.isSpeaking ? "stop" : "speaker"
                tip: qsTr("Text-to-Speech")
                onClicked: delegate.chatState.messageActions.speakMessage(delegate.index)
            }
            Icon {
                // The like or dislike chosen for this answer, until it changes.
                objectName: "reactionBadge"
                visible: delegate.reaction !== 0
                name: delegate.reaction === 2 ? "thumbDown" : "thumbUp"
                color: Theme.primary
                Layout.leftMargin: 8
                Layout.rightMargin: 8
            }
            IconButton {
                objectName: "regenerateButton"
                Accessible.name: qsTr("Regenerate answer")
                visible: delegate.canRegenerate
                enabled: !delegate.chatState.isLoading
                iconName: "refresh"
                tip: qsTr("Regenerate")
                onClicked: delegate.chatState.regenerateLastAnswer()
            }
            IconButton {
                id: moreButton
                objectName: "moreButton"
                Accessible.name: qsTr("More actions")
                iconName: "more"
                // A right click may have shown the menu elsewhere: it opens under the button.
                onClicked: delegate.builtMoreMenu().popup(moreButton, 0, moreButton.height)
            }
        }
    }
    Component {
        id: moreMenuComponent
        FittedMenu {
            id: moreMenu
            objectName: "moreMenu"
            // The bubble ("delegate" would name the menu's own property here).
            required property Item owner
            // Focus goes back where it was when the menu opened.
            readonly property PopupFocusReturn focusReturn: PopupFocusReturn { popup: moreMenu }
            MenuEntry {
                objectName: "regenerateEntry"
                visible: moreMenu.owner.canRegenerate
                height: visible ? implicitHeight : 0
                enabled: !moreMenu.owner.chatState.isLoading
                iconName: "refresh"
                text: qsTr("Regenerate")
                onTriggered: moreMenu.owner.chatState.regenerateLastAnswer()
            }
            MenuEntry {
                objectName: "copyMarkdownEntry"
                iconName: "copy"
                text: qsTr("Copy as Markdown")
                onTriggered: moreMenu.owner.chatState.messageActions.copyAsMarkdown(moreMenu.owner.index)
            }
            MenuEntry {
                objectName: "copyPlainTextEntry"
                iconName: "copy"
                text: qsTr("Copy as plain text")
                onTriggered: moreMenu.owner.chatState.messageActions.copyAsPlainText(moreMenu.owner.index)
            }
            MenuEntry {
                objectName: "likeEntry"
                iconName: "thumbUp"
                iconColor: moreMenu.owner.reaction === 1 ? Theme.primary : Theme.icon
                checkable: true
                checked: moreMenu.owner.reaction === 1
                text: qsTr("Like")
                onTriggered: {
                    moreMenu.owner.chatState.messageActions.likeMessage(moreMenu.owner.index)
                    // A click toggles the mark; the choice decides it.
                    checked = Qt.binding(() => moreMenu.owner.reaction === 1)
                }
            }
            MenuEntry {
                objectName: "dislikeEntry"
                iconName: "thumbDown"
                iconColor: moreMenu.owner.reaction === 2 ? Theme.primary : Theme.icon
                checkable: true
                checked: moreMenu.owner.reaction === 2
                text: qsTr("Dislike")
                onTriggered: {
                    moreMenu.owner.chatState.messageActions.dislikeMessage(moreMenu.owner.index)
                    checked = Qt.binding(() => moreMenu.owner.reaction === 2)
                }
            }
            MenuEntry {
                objectName: "reportEntry"
                iconName: "flag"
                text: qsTr("Report")
                onTriggered: moreMenu.owner.chatState.messageActions.reportMessage(moreMenu.owner.index)
            }
        }
    }
    Component {
        id: userMenuComponent
        FittedMenu {
            id: userMenu
            objectName: "userMenu"
            // The bubble ("delegate" would name the menu's own property here).
            required property Item owner
            MenuEntry {
                objectName: "editEntry"
                iconName: "edit"
                text: qsTr("Edit message")
                onTriggered: userMenu.owner.chatState.messageActions.editMessage(userMenu.owner.index)
            }
        }
    }
    Component {
        id: linkMenuComponent
        FittedMenu {
            id: linkMenu
            objectName: "linkMenu"
            // The bubble ("delegate" would name the menu's own property here).
            required property Item owner
            property string address
            MenuEntry {
                objectName: "copyLinkEntry"
                iconName: "copy"
                text: qsTr("Copy link address")
                onTriggered: linkMenu.owner.chatState.messageActions.copyLink(linkMenu.address)
            }
        }
    }

    Component {
        id: plainBody
        TextEdit {
            id: plainTextEdit
            objectName: "plainText"
            readOnly: true
            selectByMouse: true
            // While the find bar has matches here, the matched words are marked.
            readonly property bool marked: delegate.isFindMatch && delegate.findState.query.trim() !== ""
            textFormat: marked ? TextEdit.RichText : TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            color: Theme.text
            selectionColor: Theme.primary
            font.pixelSize: Theme.px(16)
            text: marked ? delegate.findState.highlightedPlain(delegate.shownText) : delegate.shownText
            width: Math.min(implicitWidth, delegate.bodyMaxWidth)
            TapHandler { onLongPressed: delegate.showTextSheet() }
            // The current find match shows as the selection.
            function showFindMatch() {
                const f = delegate.findState
                if (f && delegate.isCurrentFindMatch)
                    select(f.currentStart, f.currentStart + f.currentLength)
                else if (selectionStart !== selectionEnd && !activeFocus)
                    deselect()
            }
            Component.onCompleted: showFindMatch()
            Connections {
                target: delegate.findState
                function onCurrentChanged() { plainTextEdit.showFindMatch() }
            }
        }
    }
    Component {
        id: markdownBody
        MarkdownBody {
            objectName: "markdownBody"
            markdown: delegate.shownText
            maxWidth: delegate.bodyMaxWidth
            findState: delegate.isFindMatch ? delegate.findState : null
            onLongPressed: delegate.showTextSheet()
            onCopyCodeRequested: code => delegate.chatState.messageActions.copyCode(code)
        }
    }
    Component {
        id: imageBody
        Column {
            objectName: "imageBody"
            spacing: 6
            width: delegate.bodyMaxWidth
            Image {
                id: picture
                objectName: "messageImage"
                Accessible.role: Accessible.Graphic
                Accessible.name: delegate.text.trim() !== "" ? delegate.text : qsTr("Picture from Quillmate")
                asynchronous: true
                cache: false
                width: parent.width
                height: status === Image.Ready && implicitWidth > 0
                        ? width * implicitHeight / implicitWidth : 0
                fillMode: Image.PreserveAspectFit
                sourceSize.width: Math.round(parent.width)
                // Decoded off the UI thread at the shown size; bytes that are no picture (or no
                // base64) fail here.
                source: readable ? MessageImages.source(delegate.imageKey) : ""
                readonly property bool readable: MessageImages.readable(delegate.imageKey)
            }
            Text {
                objectName: "imageError"
                visible: !picture.readable || picture.status === Image.Error
                text: qsTr("Failed to load image.")
                color: "red"
                font.pixelSize: Theme.px(16)
            }
            Button {
                objectName: "downloadButton"
                Accessible.name: qsTr("Download picture")
                text: qsTr("Download")
                icon.width: 0
                contentItem: Row {
                    spacing: 8
                    Icon { name: "download"; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: qsTr("Download")
                        color: Theme.text
                        font.pixelSize: Theme.px(15)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: delegate.chatState.messageActions.startDownloadImageAt(delegate.index)
            }
        }
    }
}
