import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Qt.labs.platform as Platform
import Quillmate

// The header's "more" button and its menu: export the conversation shown or all of them, import
// an archive, restore a backup. The work is ExchangeState's; outcomes show in the notice bar.
IconButton {
    id: root
    PopupFocusReturn { popup: menu }
    required property ChatScreenState chatState
    readonly property alias exchange: exchange

    objectName: "exchangeMenuButton"
    Accessible.name: qsTr("Export, import and restore")
    iconName: "more"
    tip: qsTr("More")
    enabled: !exchange.busy
    onClicked: menu.open()

    ExchangeState {
        id: exchange
        chatState: root.chatState
    }

    FittedMenu {
        id: menu
        objectName: "exchangeMenu"
        // Below the button, reaching left from its right edge: the button is near the window's
        // right edge.
        x: root.width - width
        y: root.height
        MenuItem {
            objectName: "exportConversationItem"
            text: qsTr("Export conversation…")
            onTriggered: formatChooser.open()
        }
        MenuItem {
            objectName: "exportAllItem"
            text: qsTr("Export all conversations…")
            onTriggered: exchange.exportAll()
        }
        MenuItem {
            objectName: "importItem"
            text: qsTr("Import conversations…")
            onTriggered: exchange.importConversations()
        }
        MenuItem {
            objectName: "restoreItem"
            text: qsTr("Restore from backup…")
            onTriggered: {
                exchange.loadBackups()
                restoreSheet.open()
            }
        }
    }

    Dialog {
        id: formatChooser
        // Focus goes back where it was when this closes.
        PopupFocusReturn { popup: formatChooser }
        objectName: "exportFormatChooser"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Export conversation")
        standardButtons: Dialog.Cancel
        ColumnLayout {
            spacing: 4
            FormatButton {
                objectName: "exportFormat_md"
                format: "md"
                text: qsTr("Markdown (.md, pictures in a folder beside it)")
            }
            FormatButton {
                objectName: "exportFormat_html"
                format: "html"
                text: qsTr("Web page (.html, one file)")
            }
            FormatButton {
                objectName: "exportFormat_json"
                format: "json"
                text: qsTr("JSON (.json)")
            }
        }
    }

    component FormatButton: Button {
        required property string format
        Layout.fillWidth: true
        flat: true
        Accessible.name: text
        onClicked: {
            formatChooser.close()
            exchange.exportConversation(format)
        }
    }

    RestoreBackupSheet {
        id: restoreSheet
        backups: exchange.backups
        onRestoreRequested: path => exchange.restoreBackup(path)
    }

    // The save dialog answers the file picker's save requests. This one is the desktop's own
    // chooser where the platform theme offers one (the portal's, GTK's, KDE's), else Qt's widget
    // dialog: a "Save" button, the typed name kept across folders, a question before overwriting.
    Platform.FileDialog {
        id: saveDialog
        objectName: "exportSaveDialog"
        title: qsTr("Save As")
        fileMode: Platform.FileDialog.SaveFile
        onAccepted: DialogFilePicker.accept(file.toString())
        onRejected: DialogFilePicker.cancel()
    }
    Connections {
        target: DialogFilePicker
        function onSaveRequested(suggestedName, nameFilters, defaultSuffix, folder) {
            saveDialog.nameFilters = nameFilters
            saveDialog.defaultSuffix = defaultSuffix
            saveDialog.folder = folder
            saveDialog.currentFile = folder + "/" + encodeURIComponent(suggestedName)
            saveDialog.open()
        }
    }
}
