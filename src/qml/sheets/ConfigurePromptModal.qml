import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// "Configure Prompt": the six text boxes edit the chat state directly; the language, tone and
// temperature choices start afresh at each opening and reach the chat state on save.
BottomSheet {
    id: root
    title: qsTr("Configure Prompt")
    defaultButton: saveButton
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
                text: root.title
                font.pixelSize: Theme.px(20)
                font.bold: true
            }
            SheetTextField {
                objectName: "topic"
                label: qsTr("Enter Topic")
                hint: qsTr("bamboo sunglasses")
                text: root.chatState.promptFields.topic
                onTextEdited: root.chatState.promptFields.topic = text
            }
            SheetTextField {
                objectName: "keyword"
                label: qsTr("Enter Keywords")
                hint: qsTr("sunglasses, bamboo")
                text: root.chatState.promptFields.keyword
                onTextEdited: root.chatState.promptFields.keyword = text
            }
            SheetTextField {
                objectName: "industry"
                label: qsTr("Enter Industry")
                hint: qsTr("Manufacturing")
                text: root.chatState.promptFields.industry
                onTextEdited: root.chatState.promptFields.industry = text
            }
            SheetTextField {
                objectName: "highlights"
                label: qsTr("Enter Highlights")
                hint: qsTr("Eco Friendly Products")
                text: root.chatState.promptFields.highlights
                onTextEdited: root.chatState.promptFields.highlights = text
            }
            SheetTextField {
                objectName: "target"
                label: qsTr("Enter Target Audience")
                hint: qsTr("US Citizens")
                text: root.chatState.promptFields.target
                onTextEdited: root.chatState.promptFields.target = text
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    text: qsTr("Text")
                    font.pixelSize: Theme.px(13)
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
                        Accessible.name: qsTr("Text")
                        placeholderText: qsTr("Your input here...")
                        wrapMode: TextEdit.Wrap
                        text: root.chatState.promptFields.text
                        onTextChanged: if (text !== root.chatState.promptFields.text)
                                           root.chatState.promptFields.text = text
                    }
                }
            }
            SheetChoiceList {
                objectName: "primaryLanguage"
                label: qsTr("Primary Language")
                choices: config.languages
                current: config.primaryLanguage
                onChosen: value => config.primaryLanguage = value
            }
            SheetChoiceList {
                objectName: "secondaryLanguage"
                label: qsTr("Secondary Language")
                choices: config.languages
                current: config.secondaryLanguage
                onChosen: value => config.secondaryLanguage = value
            }
            Label {
                text: qsTr("Temperature (0-1)")
            }
            Slider {
                id: slider
                objectName: "temperatureSlider"
                Accessible.name: qsTr("Temperature (0-1)")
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
                label: qsTr("Tone")
                choices: config.tones
                current: config.tone
                onChosen: value => config.tone = value
            }
            Button {
                id: saveButton
                objectName: "saveConfigurationButton"
                font.capitalization: Font.MixedCase
                Layout.fillWidth: true
                text: qsTr("Save Configuration")
                highlighted: true
                onClicked: {
                    config.save()
                    root.close()
                }
            }
        }
    }
}
