import QtQuick
import QtQuick.Controls
import Quillmate

// The starter suggestions: a heading and nine cards, wrapped into centred rows. The first three
// open the generation forms, the others send their prompt.
Flickable {
    id: panel
    required property ChatScreenState chatState

    readonly property var cards: [
        { title: QT_TR_NOOP("Generate Article"), icon: "article", action: "article" },
        { title: QT_TR_NOOP("Generate Quiz"), icon: "quiz", action: "quiz" },
        { title: QT_TR_NOOP("Generate Image"), icon: "image", action: "image" },
        { title: QT_TR_NOOP("Plan My Day"), icon: "event", prompt: "Help me plan my productive day" },
        { title: QT_TR_NOOP("Brainstorm Ideas"), icon: "lightbulb", prompt: "Give me blog ideas for personal growth" },
        { title: QT_TR_NOOP("Fitness Tips"), icon: "fitness", prompt: "Create a 4-week workout plan for beginners" },
        { title: QT_TR_NOOP("Learn Something New"), icon: "language", prompt: "Teach me a fun fact about history" },
        { title: QT_TR_NOOP("Quick Recipe"), icon: "fastfood", prompt: "Share a quick 15-minute dinner recipe" },
        { title: QT_TR_NOOP("Movie Recommendation"), icon: "movie", prompt: "Suggest some mind-blowing sci-fi movies" }
    ]
    readonly property int gap: 10

    clip: true
    contentWidth: width
    contentHeight: content.height
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }

    function run(card) {
        if (card.action === "article")
            chatState.articleModalRequested()
        else if (card.action === "quiz")
            chatState.quizModalRequested()
        else if (card.action === "image")
            chatState.imageModalRequested()
        else
            chatState.sendPredefinedMessage(card.prompt)
    }

    Column {
        id: content
        width: panel.width
        topPadding: 24
        bottomPadding: 16
        spacing: 20

        Label {
            objectName: "suggestionHeading"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Here are some ideas")
            color: Theme.text
            font.pixelSize: Theme.px(24)
            font.bold: true
        }

        // Cards flow left to right and wrap; each row is centred.
        Item {
            id: cardArea
            width: parent.width
            height: 0

            function relayout() {
                const items = []
                for (let i = 0; i < cardRepeater.count; ++i) {
                    const it = cardRepeater.itemAt(i)
                    if (!it)
                        return
                    items.push(it)
                }
                let y = 0
                let start = 0
                while (start < items.length) {
                    let end = start
                    let rowWidth = items[start].implicitWidth
                    while (end + 1 < items.length
                           && rowWidth + panel.gap + items[end + 1].implicitWidth <= width) {
                        ++end
                        rowWidth += panel.gap + items[end].implicitWidth
                    }
                    let x = Math.max(0, (width - rowWidth) / 2)
                    let rowHeight = 0
                    for (let j = start; j <= end; ++j) {
                        items[j].x = x
                        items[j].y = y
                        items[j].width = Math.min(items[j].implicitWidth, width)
                        x += items[j].width + panel.gap
                        rowHeight = Math.max(rowHeight, items[j].implicitHeight)
                    }
                    y += rowHeight + panel.gap
                    start = end + 1
                }
                height = Math.max(0, y - panel.gap)
            }
            onWidthChanged: relayout()

            Repeater {
                id: cardRepeater
                model: panel.cards
                delegate: Button {
                    id: card
                    required property var modelData
                    objectName: "suggestion_" + modelData.title
                    text: qsTr(modelData.title)
                    leftPadding: 18
                    rightPadding: 18
                    topPadding: 12
                    bottomPadding: 12
                    contentItem: Row {
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: card.modelData.icon
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.text
                            color: Theme.text
                            font.pixelSize: Theme.px(15)
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 44
                        radius: 22
                        color: card.down ? Theme.cardPressed : card.hovered ? Theme.cardHovered : Theme.card
                        border.color: Theme.cardBorder
                    }
                    onClicked: panel.run(modelData)
                }
                onItemAdded: Qt.callLater(cardArea.relayout)
            }
        }
    }
}
