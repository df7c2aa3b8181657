import QtQuick
import Quillmate

// A reply rendered from markdown: rich-text blocks, code blocks on a translucent black box,
// and pictures from http(s) addresses. Only as wide as its content, at most maxWidth.
Column {
    id: body
    property string markdown
    property real maxWidth: 600
    /// A long press on the text (the selectable text takes presses from the bubble).
    signal longPressed()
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

    Repeater {
        model: Markdown.blocks(body.markdown)
        delegate: Loader {
            required property var modelData
            readonly property real available: body.maxWidth
            width: Math.min(implicitWidth, body.maxWidth)
            sourceComponent: modelData.kind === "code" ? codeBlock
                           : modelData.kind === "image" ? imageBlock : textBlock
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
            text: body.themed(parent ? parent.modelData.content : "")
            width: Math.min(implicitWidth, parent ? parent.available : 0)
            // Links are drawn; nothing happens when one is clicked.
            // Handlers see a press before the text does; a drag still selects.
            TapHandler { onLongPressed: body.longPressed() }
        }
    }
    Component {
        id: codeBlock
        Rectangle {
            objectName: "codeBlock"
            color: Theme.codeBlock
            radius: 4
            implicitWidth: code.implicitWidth + 20
            implicitHeight: code.height + 16
            width: Math.min(implicitWidth, parent ? parent.available : 0)
            height: implicitHeight
            TextEdit {
                id: code
                x: 10
                y: 8
                width: parent.width - 20
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                color: Theme.text
                selectionColor: Theme.primary
                font.family: "DejaVu Sans Mono"
                font.pixelSize: Theme.px(14)
                text: parent.parent ? parent.parent.modelData.content : ""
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
