import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillmate

// The quick-ask window: a small frameless window above the others, with one line to type and
// the answer streamed below it. Enter sends, Ctrl+Enter opens the conversation in the main
// window, Esc closes. It grows with its answer, up to a height that leaves the screen usable.
ApplicationWindow {
    id: window
    objectName: "quickAskWindow"
    title: qsTr("Quillmate quick ask")
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: Theme.px(640)
    height: frame.implicitHeight
    readonly property real maximumAnswerHeight: Theme.px(420)
    color: Theme.background
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize

    Material.theme: Theme.materialTheme
    Material.primary: Theme.primary
    Material.accent: Theme.accent
    Material.foreground: Theme.text
    Material.background: Theme.background

    // Closed, not quit: the state decides whether this run ends with it.
    function dismiss() {
        window.hide()
        QuickAsk.close()
    }

    onVisibleChanged: if (visible) field.forceActiveFocus()

    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: window.dismiss()
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        onActivated: {
            QuickAsk.openInMainWindow()
            window.hide()
        }
    }

    // Without a frame from the window manager, the window draws its own edge.
    Rectangle {
        id: frame
        anchors.fill: parent
        implicitHeight: column.implicitHeight + 2 * column.anchors.margins
        color: "transparent"
        border.color: Theme.inputBorder
        border.width: 1

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: Theme.px(14)
            spacing: Theme.px(8)

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.px(8)
                TextField {
                    id: field
                    objectName: "quickAskField"
                    Layout.fillWidth: true
                    text: QuickAsk.question
                    onTextEdited: QuickAsk.question = text
                    placeholderText: qsTr("Ask Quillmate…")
                    Accessible.name: qsTr("Question")
                    Accessible.description: qsTr("Enter sends, Ctrl+Enter opens the conversation in Quillmate, Escape closes")
                    Keys.onReturnPressed: QuickAsk.send()
                    Keys.onEnterPressed: QuickAsk.send()
                }
                BusyIndicator {
                    objectName: "quickAskBusy"
                    running: QuickAsk.busy
                    // Its room is kept while it is idle: the line does not jump when it turns.
                    opacity: running ? 1 : 0
                    Layout.preferredWidth: Theme.px(32)
                    Layout.preferredHeight: Theme.px(32)
                    Accessible.name: qsTr("Answering")
                }
            }

            Label {
                objectName: "quickAskAsked"
                Layout.fillWidth: true
                visible: QuickAsk.asked !== ""
                text: QuickAsk.asked
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
                font.weight: Font.Medium
                opacity: 0.75
                Accessible.name: qsTr("You asked: %1").arg(QuickAsk.asked)
            }

            // The answer on the colour of an answer bubble of the main window, where its code
            // and quotes are drawn to be read.
            Rectangle {
                objectName: "quickAskAnswerBubble"
                Layout.fillWidth: true
                visible: QuickAsk.answer !== ""
                implicitHeight: visible ? answerView.height + 2 * Theme.px(10) : 0
                color: Theme.botBubble
                radius: 14

                Flickable {
                    id: answerView
                    objectName: "quickAskAnswerView"
                    x: Theme.px(14)
                    y: Theme.px(10)
                    width: parent.width - 2 * Theme.px(14)
                    height: Math.min(answer.height, window.maximumAnswerHeight)
                    contentHeight: answer.height
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Scroll the answer") }
                    // A streamed answer keeps its newest line in view.
                    onContentHeightChanged: if (contentHeight > height) contentY = contentHeight - height

                    MarkdownBody {
                        id: answer
                        objectName: "quickAskAnswer"
                        markdown: QuickAsk.answer
                        maxWidth: answerView.width - Theme.px(12)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: qsTr("Answer: %1").arg(QuickAsk.answer)
                    }
                }
            }

            Label {
                objectName: "quickAskStatus"
                Layout.fillWidth: true
                visible: text !== ""
                text: QuickAsk.status
                wrapMode: Text.Wrap
                color: Theme.text
                Accessible.name: text
            }

            Label {
                objectName: "quickAskHint"
                Layout.fillWidth: true
                text: qsTr("Enter sends · Ctrl+Enter opens in Quillmate · Esc closes")
                font.pixelSize: Theme.px(12)
                opacity: 0.6
                elide: Text.ElideRight
                Accessible.name: text
            }
        }
    }
}
