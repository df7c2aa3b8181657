import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// "Generate an Article": everything lives in the open form and starts afresh at each opening.
BottomSheet {
    id: root
    title: qsTr("Generate an Article")
    defaultButton: generateButton
    required property ChatScreenState chatState
    /// The open form's values (tests read them).
    readonly property alias form: form

    ArticleFormState {
        id: form
        chatState: root.chatState
    }

    onAboutToShow: {
        form.reset()
        flick.contentY = 0
    }

    contentItem: Flickable {
        id: flick
        clip: true
        implicitHeight: column.implicitHeight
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
                objectName: "articleTopic"
                label: qsTr("Article Topic")
                text: form.topic
                onTextEdited: form.topic = text
            }
            SheetTextField {
                objectName: "articleKeywords"
                label: qsTr("Focus Keywords")
                text: form.keywords
                onTextEdited: form.keywords = text
            }
            SheetComboBox {
                objectName: "articleTone"
                label: qsTr("Tone")
                choices: form.tones
                value: form.tone
                onChosen: value => form.tone = value
            }
            Button {
                objectName: "advancedButton"
                font.capitalization: Font.MixedCase
                flat: true
                text: form.advancedShown ? qsTr("Hide Advanced Options") : qsTr("Show Advanced Options")
                onClicked: form.advancedShown = !form.advancedShown
            }
            ColumnLayout {
                visible: form.advancedShown
                Layout.fillWidth: true
                spacing: 12
                SheetTextField {
                    objectName: "articleAudience"
                    label: qsTr("Target Audience")
                    text: form.audience
                    onTextEdited: form.audience = text
                }
                SheetComboBox {
                    objectName: "articleStyle"
                    label: qsTr("Writing Style")
                    choices: form.writingStyles
                    value: form.writingStyle
                    onChosen: value => form.writingStyle = value
                }
                SheetComboBox {
                    objectName: "articleModel"
                    label: qsTr("Select AI Model")
                    choices: form.models
                    value: form.model
                    onChosen: value => form.model = value
                }
            }
            Button {
                id: generateButton
                objectName: "generateArticleButton"
                font.capitalization: Font.MixedCase
                Layout.fillWidth: true
                text: qsTr("Generate Article")
                highlighted: true
                onClicked: {
                    if (form.generate())
                        root.close()
                }
            }
        }
    }
}
