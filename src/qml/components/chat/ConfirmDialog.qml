import QtQuick
import QtQuick.Controls
import Quillmate

// A yes/no question. "Cancel" answers no, and so does closing it any other way.
Dialog {
    id: dialog
    // Focus starts on the answer the button names ("Yes", "Clear"): Enter gives it, Escape says
    // no; focus goes back where it was when this closes.
    PopupFocusReturn { popup: dialog; defaultButton: yesButton }
    property alias text: body.text
    property string yesText: qsTr("Yes")
    signal answered(bool yes)

    property bool answeredYes: false
    modal: true
    anchors.centerIn: Overlay.overlay
    // A width that follows the overlay's makes the wrapped text and the dialog's height chase
    // each other (a binding loop); the margins fit it into a narrower window instead.
    implicitWidth: 420
    margins: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: answeredYes = false
    onClosed: answered(answeredYes)

    Label {
        id: body
        width: dialog.availableWidth
        wrapMode: Text.Wrap
    }
    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            id: yesButton
            objectName: "yesButton"
            text: dialog.yesText
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        onAccepted: {
            dialog.answeredYes = true
            dialog.close()
        }
        onRejected: dialog.close()
    }
}
