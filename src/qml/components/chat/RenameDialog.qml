import QtQuick
import QtQuick.Controls
import Quillmate

// Asks for a conversation's new title; an empty one brings back the stored title.
Dialog {
    id: dialog
    // Focus goes back where it was when this closes.
    PopupFocusReturn { popup: dialog; initialFocus: field; defaultButton: saveButton }
    property string sessionId
    property alias text: field.text
    signal renamed(string sessionId, string title)

    objectName: "renameDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(420, parent ? parent.width - 32 : 420)
    title: qsTr("Rename Conversation")
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function start(id, currentTitle) {
        sessionId = id
        field.text = currentTitle
        open()
        field.selectAll()
        field.forceActiveFocus()
    }

    TextField {
        id: field
        objectName: "renameField"
        width: dialog.availableWidth
        placeholderText: qsTr("Leave empty for the original title")
        Accessible.name: qsTr("Title")
    }
    footer: DialogButtonBox {
        Button {
            objectName: "renameCancel"
            text: qsTr("Cancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            id: saveButton
            objectName: "renameSave"
            text: qsTr("Rename")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: renamed(sessionId, field.text)
}
