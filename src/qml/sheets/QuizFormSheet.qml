import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// "Create a Quiz": topic (kept in the chat state), audience, tone, structure.
BottomSheet {
    id: root
    title: qsTr("Create a Quiz")
    defaultButton: generateButton
    required property ChatScreenState chatState
    /// The open form's values (tests read them).
    readonly property alias form: form

    QuizFormState {
        id: form
        chatState: root.chatState
    }

    onAboutToShow: form.reset()

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            text: root.title
            font.pixelSize: Theme.px(20)
            font.bold: true
        }
        SheetTextField {
            objectName: "quizTopic"
            label: qsTr("Quiz Topic")
            text: root.chatState.promptFields.quizTopic
            onTextEdited: root.chatState.promptFields.quizTopic = text
        }
        SheetComboBox {
            objectName: "quizAudience"
            choices: form.audiences
            value: form.audience
            onChosen: value => form.audience = value
        }
        SheetComboBox {
            objectName: "quizTone"
            choices: form.tones
            value: form.tone
            onChosen: value => form.tone = value
        }
        SheetComboBox {
            objectName: "quizStructure"
            choices: form.structures
            value: form.structure
            onChosen: value => form.structure = value
        }
        Button {
            id: generateButton
            objectName: "generateQuizButton"
            font.capitalization: Font.MixedCase
            Layout.fillWidth: true
            text: qsTr("Generate Quiz")
            highlighted: true
            onClicked: {
                if (form.generate())
                    root.close()
            }
        }
    }
}
