import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// The quick-prompts sheet. Each opening builds a fresh state: the catalogue is fetched again
// and the category starts at "Generic"; favourites come from the preference store.
BottomSheet {
    id: root
    title: qsTr("Select a Predefined Prompt")
    required property ChatScreenState chatState

    tall: true

    contentItem: Loader {
        id: loader
        active: root.visible
        sourceComponent: Item {
            id: page

            PredefinedPromptsModalState {
                id: prompts
                chatState: root.chatState
                Component.onCompleted: load()
            }

            BusyIndicator {
                objectName: "promptsSpinner"
                anchors.centerIn: parent
                visible: prompts.isLoadingPrompts
                running: visible
            }

            ColumnLayout {
                anchors.fill: parent
                visible: !prompts.isLoadingPrompts
                spacing: 12

                Label {
                    text: root.title
                    font.pixelSize: Theme.px(20)
                    font.bold: true
                }
                ComboBox {
                    objectName: "categoryBox"
                    Accessible.name: qsTr("Category")
                    Layout.fillWidth: true
                    model: prompts.categories
                    currentIndex: prompts.selectedCategoryIndex
                    displayText: currentIndex < 0 ? qsTr("Select Category") : currentText
                    onActivated: index => prompts.selectedCategory = prompts.categories[index]
                }
                ListView {
                    objectName: "promptList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 8
                    model: prompts.prompts
                    ScrollBar.vertical: ScrollBar { }

                    delegate: ItemDelegate {
                        id: card
                        required property int index
                        required property string title
                        required property string prompt
                        required property bool isFavorite

                        width: ListView.view.width
                        Accessible.name: card.title
                        Accessible.description: card.prompt
                        focusPolicy: Qt.StrongFocus
                        padding: 12
                        background: Rectangle {
                            radius: 10
                            color: card.down ? Theme.cardPressed : Theme.card
                        }
                        onClicked: {
                            prompts.choose(card.index)
                            root.close()
                        }
                        contentItem: RowLayout {
                            spacing: 8
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 4
                                RowLayout {
                                    Layout.fillWidth: true
                                    Label {
                                        Layout.fillWidth: true
                                        text: card.title
                                        font.bold: true
                                        wrapMode: Text.Wrap
                                    }
                                    ToolButton {
                                        objectName: "star_" + card.title
                                        Accessible.role: Accessible.CheckBox
                                        Accessible.checkable: true
                                        Accessible.checked: card.isFavorite
                                        Accessible.name: qsTr("Favourite: %1").arg(card.title)
                                        text: card.isFavorite ? "\u2605" : "\u2606"
                                        font.pixelSize: Theme.px(22)
                                        palette.buttonText: card.isFavorite ? Theme.favorite : Theme.icon
                                        contentItem: Label {
                                            text: parent.text
                                            font: parent.font
                                            color: card.isFavorite ? Theme.favorite : Theme.icon
                                            horizontalAlignment: Text.AlignHCenter
                                            verticalAlignment: Text.AlignVCenter
                                        }
                                        onClicked: prompts.startToggleFavorite(card.title)
                                    }
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: card.prompt
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    opacity: 0.8
                                }
                            }
                            Label {
                                text: "\u2192"
                                font.pixelSize: Theme.px(20)
                            }
                        }
                    }
                }
            }
        }
    }
}
