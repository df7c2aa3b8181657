import QtQuick
import Quillmate

// A reply rendered from markdown: rich-text blocks, code blocks on a translucent black box,
// and pictures from http(s) addresses. Only as wide as its content, at most maxWidth.
Column {
    id: body
    property string markdown
    /// The rendered blocks drawn ([{kind, content, language, links}], Markdown.blocks()); the live
    /// answer hands them over already rendered.
    property var blocks: Markdown.blocks(markdown)
    /// Set (before it is shown) on a body whose blocks are handed over again and again while the
    /// answer grows: blocks that stayed the same keep their items, and only changed ones are laid
    /// out again.
    property bool growing: false
    property real maxWidth: 600
    /// The find bar's state while this message holds a match: its words are marked.
    property var findState: null
    readonly property string findQuery: findState ? findState.query : ""
    /// A long press on the text (the selectable text takes presses from the bubble).
    signal longPressed()
    /// A code block's copy button: `code` is the block's text alone, without its fences.
    signal copyCodeRequested(string code)

    /// The address of the link under `point` (in this item's coordinates), "" when none.
    function linkAddressAt(point) {
        for (let i = 0; i < children.length; ++i) {
            const loader = children[i]
            const text = loader.item && loader.item.objectName === "wideTable" ? loader.item.piece : loader.item
            if (!text || text.objectName !== "markdownText")
                continue
            const p = body.mapToItem(text, point.x, point.y)
            if (p.x < 0 || p.y < 0 || p.x > text.width || p.y > text.height)
                continue
            return Markdown.linkAddress(loader.modelData.links, text.linkAt(p.x, p.y))
        }
        return ""
    }
    spacing: 6
    width: {
        let w = 0
        for (let i = 0; i < children.length; ++i)
            w = Math.max(w, children[i].implicitWidth || 0)
        return Math.min(Math.ceil(w), maxWidth)
    }

    /// The rendered blocks name the dark theme's link and inline-code colours; the light theme
    /// needs darker ones to stay readable on its bubbles.
    function themed(html) {
        if (Theme.dark)
            return html
        return html.replace(/color:#8ab4f8/g, "color:" + Theme.link)
                   .replace(/color:#ffffff/g, "color:" + Theme.text)
    }

    // A growing body draws its blocks through this list, changed in place: a new array would
    // make the Repeater build every block again.
    ListModel { id: grownBlocks }
    function syncGrownBlocks() {
        const list = body.blocks || []
        for (let i = 0; i < list.length; ++i) {
            const block = { kind: list[i].kind, content: list[i].content,
                            language: list[i].language, links: list[i].links.join("\n"),
                            open: list[i].open === true }
            if (i >= grownBlocks.count)
                grownBlocks.append(block)
            else
                grownBlocks.set(i, block) // only the roles that differ signal a change
        }
        if (grownBlocks.count > list.length)
            grownBlocks.remove(list.length, grownBlocks.count - list.length)
    }
    onBlocksChanged: if (growing) syncGrownBlocks()
    Component.onCompleted: if (growing) syncGrownBlocks()

    Repeater {
        model: body.growing ? grownBlocks : body.blocks
        delegate: Loader {
            required property var model
            // {kind, content, language, links} of the block, as Markdown.blocks() gives it.
            readonly property var modelData: body.growing
                ? { kind: model.kind, content: model.content, language: model.language,
                    links: model.links === "" ? [] : model.links.split("\n"), open: model.open }
                : model.modelData
            readonly property real available: body.maxWidth
            width: Math.min(implicitWidth, body.maxWidth)
            sourceComponent: modelData.kind === "code" ? codeBlock
                           : modelData.kind === "image" ? imageBlock
                           : modelData.content.indexOf("<table") >= 0 ? tableBlock : textBlock
        }
    }

    Component {
        id: textBlock
        TextEdit {
            objectName: "markdownText"
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            color: Theme.text
            selectionColor: Theme.primary
            font.pixelSize: Theme.px(16)
            text: {
                const html = body.themed(parent ? parent.modelData.content : "")
                return body.findQuery.trim() !== "" ? body.findState.highlighted(html) : html
            }
            width: Math.min(implicitWidth, parent ? parent.available : 0)
            // Links are drawn; nothing happens when one is clicked.
            // Handlers see a press before the text does; a drag still selects.
            TapHandler { onLongPressed: body.longPressed() }
        }
    }
    Component {
        // A table keeps its columns as wide as they need and scrolls sideways when the bubble is
        // narrower (the renderer gives each table a block of its own).
        id: tableBlock
        SideScroller {
            id: tableScroller
            objectName: "wideTable"
            readonly property var block: parent ? parent.modelData : null
            available: parent ? parent.available : 0
            piece: TextEdit {
                objectName: "markdownText"
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.NoWrap
                color: Theme.text
                selectionColor: Theme.primary
                font.pixelSize: Theme.px(16)
                text: {
                    const html = body.themed(tableScroller.block ? tableScroller.block.content : "")
                    return body.findQuery.trim() !== "" ? body.findState.highlighted(html) : html
                }
                TapHandler { onLongPressed: body.longPressed() }
            }
        }
    }
    Component {
        id: codeBlock
        Rectangle {
            id: codeBox
            objectName: "codeBlock"
            readonly property string language: parent ? parent.modelData.language : ""
            readonly property string codeText: parent ? parent.modelData.content : ""
            /// True while a streamed block's fence is still open: it is coloured once complete.
            readonly property bool open: parent ? parent.modelData.open === true : false
            /// The code coloured by its language in the theme's colours ("" leaves it plain);
            /// runs are cached, so a theme switch only re-colours.
            readonly property string highlighted: open || codeText === "" ? ""
                : Markdown.highlightedCode(language, codeText, Theme.colors)
            color: Theme.codeBlock
            radius: 4
            implicitWidth: Math.max(code.implicitWidth + 20, codeHeader.implicitWidth + 12)
            implicitHeight: codeHeader.height + codeScroller.height + 16
            width: Math.min(implicitWidth, parent ? parent.available : 0)
            height: implicitHeight
            // The fence's language on the left, the copy button on the right.
            Item {
                id: codeHeader
                x: 6
                y: 2
                width: parent.width - 12
                height: 28
                implicitWidth: languageLabel.implicitWidth + copyCode.implicitWidth + 8
                Text {
                    id: languageLabel
                    objectName: "codeLanguage"
                    anchors.left: parent.left
                    anchors.leftMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    visible: codeBox.language !== ""
                    text: codeBox.language
                    color: Theme.text; opacity: 0.75
                    font.pixelSize: 12
                }
                IconButton {
                    id: copyCode
                    objectName: "codeCopyButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 28
                    implicitHeight: 28
                    padding: 4
                    iconName: "copy"
                    tip: qsTr("Copy code")
                    onClicked: body.copyCodeRequested(codeBox.codeText)
                }
            }
            // Code keeps its lines: a long one scrolls sideways rather than wrapping.
            SideScroller {
                id: codeScroller
                objectName: "codeScroller"
                x: 10
                y: codeHeader.y + codeHeader.height + 4
                available: parent.width - 20
                piece: code
            }
            TextEdit {
                id: code
                objectName: "codeText"
                readOnly: true
                selectByMouse: true
                textFormat: codeBox.highlighted !== "" ? TextEdit.RichText : TextEdit.PlainText
                wrapMode: TextEdit.NoWrap
                color: Theme.text
                selectionColor: Theme.primary
                font.family: "DejaVu Sans Mono"
                font.pixelSize: Theme.px(14)
                text: codeBox.highlighted !== "" ? codeBox.highlighted : codeBox.codeText
                TapHandler { onLongPressed: body.longPressed() }
            }
        }
    }
    Component {
        id: imageBlock
        Image {
            objectName: "markdownImage"
            asynchronous: true
            cache: true
            fillMode: Image.PreserveAspectFit
            source: parent ? Markdown.imageSource(parent.modelData.content) : ""
            readonly property real avail: parent ? parent.available : 0
            // A picture that does not load takes no room; the rest of the bubble stays.
            width: status === Image.Ready ? Math.min(implicitWidth, avail) : 0
            height: status === Image.Ready && implicitWidth > 0
                    ? width * implicitHeight / implicitWidth : 0
        }
    }
}
