import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillmate

// "Report Content": asks for a reason; "Submit" sends the report after the dialog has closed,
// and the outcome arrives as a notice on the chat screen.
Dialog {
    id: root
    // Focus goes back where it was when this closes.
    PopupFocusReturn { popup: root; initialFocus: reason; defaultButton: submitButton }
    required property ChatScreenState chatState
    /// The reported content: the message's image data or its text.
    property string content
    /// True when the content came from a picture message.
    property bool isImage
    /// False for a message with neither picture nor text.
    property bool hasContent: true

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 420)
    modal: true
    title: qsTr("Report Content")
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Theme.materialTheme
    Material.accent: Theme.accent
    Overlay.modal: Rectangle { color: Theme.scrim }

    onAboutToShow: reason.text = ""

    ReportDialogState {
        id: helper
        content: root.content
        hasContent: root.hasContent
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12

        Image {
            objectName: "reportPreview"
            // Whatever message it came from, content that begins like image data is previewed.
            visible: helper.isImage && helper.previewSource !== "" && status !== Image.Error
            Layout.preferredWidth: 100
            Layout.preferredHeight: 100
            sourceSize.width: 200
            fillMode: Image.PreserveAspectCrop
            clip: true
            source: helper.previewSource
        }
        Label {
            objectName: "reportQuestion"
            Layout.fillWidth: true
            text: helper.question
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        TextField {
            id: reason
            objectName: "reportReason"
            Accessible.name: helper.question
            Layout.fillWidth: true
            placeholderText: qsTr("Enter reason...")
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "reportCancel"
            font.capitalization: Font.MixedCase
            text: qsTr("Cancel")
            flat: true
            onClicked: root.close()
        }
        Button {
            id: submitButton
            objectName: "reportSubmit"
            font.capitalization: Font.MixedCase
            text: qsTr("Submit")
            flat: true
            onClicked: {
                root.chatState.feedback.startSubmitReport(helper.submitText, reason.text)
                root.close()
            }
        }
    }
}
