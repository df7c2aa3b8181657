import QtQuick
import QtQuick.Controls
import Quillmate

// Asks for the name of a new folder, or a folder's new name. A blank name, or one another folder
// has, cannot be saved.
Dialog {
    id: dialog
    // Focus goes back where it was when this closes.
    PopupFocusReturn { popup: dialog; initialFocus: field; defaultButton: saveButton }
    required property SessionLibrary library
    /// The folder renamed; "" for a new folder.
    property string folderId
    /// A conversation to put into the new folder ("" for none).
    property string sessionId
    property alias text: field.text
    readonly property bool nameTaken: library.folderNameTaken(field.text, folderId)
    readonly property bool canSave: field.text.trim() !== "" && !nameTaken

    objectName: "folderNameDialog"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(420, parent ? parent.width - 32 : 420)
    title: folderId === "" ? qsTr("New Folder") : qsTr("Rename Folder")
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    /// A new folder; `conversation` goes into it when given.
    function startNew(conversation) {
        folderId = ""
        sessionId = conversation || ""
        field.text = ""
        open()
        field.forceActiveFocus()
    }
    function startRename(id, currentName) {
        folderId = id
        sessionId = ""
        field.text = currentName
        open()
        field.selectAll()
        field.forceActiveFocus()
    }

    Column {
        width: dialog.availableWidth
        spacing: 4
        TextField {
            id: field
            objectName: "folderNameField"
            width: parent.width
            placeholderText: qsTr("Folder name")
            Accessible.name: qsTr("Folder name")
            onAccepted: if (dialog.canSave) dialog.accept()
        }
        Label {
            objectName: "folderNameTaken"
            visible: dialog.nameTaken
            text: qsTr("Another folder has this name.")
            color: Theme.error
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "folderNameCancel"
            text: qsTr("Cancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            id: saveButton
            objectName: "folderNameSave"
            text: dialog.folderId === "" ? qsTr("Create") : qsTr("Rename")
            flat: true
            enabled: dialog.canSave
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: {
        if (!canSave)
            return
        if (folderId !== "") {
            library.renameFolder(folderId, field.text)
            return
        }
        const created = library.createFolder(field.text)
        if (created !== "" && sessionId !== "")
            library.moveToFolder(sessionId, created)
    }
}
