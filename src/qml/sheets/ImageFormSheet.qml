import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// "Generate an Image": prompt (kept in the chat state), style, resolution, image count.
BottomSheet {
    id: root
    title: qsTr("Generate an Image")
    defaultButton: generateButton
    required property ChatScreenState chatState
    /// The open form's values (tests read them).
    readonly property alias form: form

    ImageFormState {
        id: form
        chatState: root.chatState
    }

    onAboutToShow: {
        form.reset()
        countField.text = ""
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            text: root.title
            font.pixelSize: Theme.px(20)
            font.bold: true
        }
        SheetTextField {
            objectName: "imagePrompt"
            label: qsTr("Image Prompt")
            text: root.chatState.promptFields.imagePrompt
            onTextEdited: root.chatState.promptFields.imagePrompt = text
        }
        SheetComboBox {
            objectName: "imageStyle"
            choices: form.styles
            value: form.style
            onChosen: value => form.style = value
        }
        SheetComboBox {
            objectName: "imageResolution"
            choices: form.resolutions
            value: form.resolution
            onChosen: value => form.resolution = value
        }
        SheetTextField {
            id: countField
            objectName: "imageCount"
            label: qsTr("Number of Images (Max: 3)")
            field.inputMethodHints: Qt.ImhFormattedNumbersOnly
            onTextChanged: form.countText = text
        }
        Button {
            id: generateButton
            objectName: "generateImageButton"
            font.capitalization: Font.MixedCase
            Layout.fillWidth: true
            text: qsTr("Generate Image")
            highlighted: true
            onClicked: {
                if (form.generate())
                    root.close()
            }
        }
    }
}
