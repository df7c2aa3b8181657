import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// "Configure Prompt": the six text boxes edit the chat state directly; the language, tone and
// temperature choices start afresh at each opening and reach the chat state on save.
BottomSheet {
    id: root
    required property ChatScreenState chatState
    /// The form's own choices (tests read them).
    readonly property alias config: config

    tall: true

    ConfigurePromptModalState {
        id: config
        chatState: root.chatState
    }

    onAboutToShow: {
        config.reset()
        flick.contentY = 0
    }

    contentItem: Flickable {
        id: flick
        clip: true
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 12

            Label {
                text: "Configure Prompt"
                font.pixelSize: 20
                font.bold: true
            }
            SheetTextField {
                objectName: "topic"
                label: "Enter Topic"
                hint: "bamboo sunglasses"
                text: root.chatState.topicController
                onTextEdited: root.chatState.topicController = text
            }
            SheetTextField {
                objectName: "keyword"
                label: "Enter Keywords"
                hint: "sunglasses, bamboo"
                text: root.chatState.keywordController
                onTextEdited: root.chatState.keywordController = text
            }
            SheetTextField {
                objectName: "industry"
                label: "Enter Industry"
                hint: "Manufacturing"
                text: root.chatState.industryController
                onTextEdited: root.chatState.industryController = text
            }
            SheetTextField {
                objectName: "highlights"
                label: "Enter Highlights"
                hint: "Eco Friendly Products"
                text: root.chatState.highlightsController
                onTextEdited: root.chatState.highlightsController = text
            }
            SheetTextField {
                objectName: "target"
                label: "Enter Target Audience"
                hint: "US Citizens"
                text: root.chatState.targetController
                onTextEdited: root.chatState.targetController = text
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    text: "Text"
                    font.pixelSize: 13
                    opacity: 0.7
                }
                ScrollView {
                    Layout.fillWidth: true
                    // Up to five visible lines; longer text scrolls inside the box.
                    Layout.preferredHeight: Math.min(textArea.implicitHeight,
                                                     textArea.topPadding + textArea.bottomPadding
                                                     + 5 * textArea.font.pixelSize * 1.4)
                    TextArea {
                        id: textArea
                        objectName: "textInput"
                        placeholderText: "Your input here..."
                        wrapMode: TextEdit.Wrap
                        text: root.chatState.textController
                        onTextChanged: if (text !== root.chatState.textController)
                                           root.chatState.textController = text
                    }
                }
            }
            SheetChoiceList {
                objectName: "primaryLanguage"
                label: "Primary Language"
                choices: config.languages
                current: config.primaryLanguage
                onChosen: value => config.primaryLanguage = value
            }
            SheetChoiceList {
                objectName: "secondaryLanguage"
                label: "Secondary Language"
                choices: config.languages
                current: config.secondaryLanguage
                onChosen: value => config.secondaryLanguage = value
            }
            Label {
                text: "Temperature (0-1)"
            }
            Slider {
                id: slider
                objectName: "temperatureSlider"
                Layout.fillWidth: true
                from: 0.1
                to: 1.0
                stepSize: 0.09
                snapMode: Slider.SnapAlways
                value: config.temperature
                onMoved: config.temperature = config.snap(value)
                ToolTip {
                    parent: slider.handle
                    visible: slider.pressed
                    text: config.temperatureLabel
                }
            }
            SheetChoiceList {
                objectName: "tone"
                label: "Tone"
                choices: config.tones
                current: config.tone
                onChosen: value => config.tone = value
            }
            Button {
                objectName: "saveConfigurationButton"
                font.capitalization: Font.MixedCase
                Layout.fillWidth: true
                text: "Save Configuration"
                highlighted: true
                onClicked: {
                    config.save()
                    root.close()
                }
            }
        }
    }
}
