import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quillmate

// The desktop's stand-in for a share sheet: copy, save to a file, or e-mail what a message
// shares. It opens when the share service has an offer.
Dialog {
    id: chooser
    // Focus goes back where it was when this closes.
    PopupFocusReturn { popup: chooser }
    objectName: "shareChooser"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: qsTr("Share")
    standardButtons: Dialog.Cancel

    ColumnLayout {
        spacing: 4
        Button {
            objectName: "shareCopyButton"
            Layout.fillWidth: true
            text: qsTr("Copy")
            flat: true
            onClicked: { DesktopShareService.copy(); chooser.close() }
        }
        Button {
            objectName: "shareSaveButton"
            Layout.fillWidth: true
            text: qsTr("Save to File")
            flat: true
            onClicked: { chooser.close(); saveDialog.open() }
        }
        Button {
            objectName: "shareEmailButton"
            Layout.fillWidth: true
            text: qsTr("E-mail")
            flat: true
            onClicked: { DesktopShareService.email(); chooser.close() }
        }
    }

    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        currentFile: "file:///" + DesktopShareService.suggestedFileName
        onAccepted: DesktopShareService.saveTo(selectedFile.toString())
    }

    Connections {
        target: DesktopShareService
        function onOfferRequested() { chooser.open() }
    }
}
