import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmate

// The occasional request for a rating. Only its two buttons close it.
Dialog {
    id: root
    // Focus goes back where it was when this closes.
    PopupFocusReturn { popup: root; defaultButton: laterButton }
    required property ChatScreenState chatState

    parent: Overlay.overlay
    anchors.centerIn: parent
    // A width that follows the overlay's makes the wrapped question and the dialog's height chase
    // each other (a binding loop); the margins fit it into a narrower window instead.
    implicitWidth: 420
    margins: 24
    modal: true
    title: qsTr("Enjoying Quillmate?")
    closePolicy: Popup.NoAutoClose
    Material.theme: Theme.materialTheme
    Material.accent: Theme.accent
    Overlay.modal: Rectangle { color: Theme.scrim }

    property bool rating: false
    onAboutToShow: rating = false

    // Escape answers "Later": only the two buttons close this, and Escape is the keyboard's way
    // to the one that puts it off.
    Shortcut {
        sequence: "Escape"
        enabled: root.opened && !root.rating
        onActivated: laterButton.clicked()
    }

    Connections {
        target: root.chatState
        function onReviewDialogCloseRequested() { root.close() }
    }

    Label {
        anchors.left: parent.left
        anchors.right: parent.right
        objectName: "reviewQuestion"
        text: root.chatState.feedback.reviewQuestion
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            id: laterButton
            objectName: "reviewLater"
            font.capitalization: Font.MixedCase
            text: qsTr("Later")
            flat: true
            enabled: !root.rating
            onClicked: root.close()
        }
        Button {
            objectName: "reviewRateNow"
            font.capitalization: Font.MixedCase
            text: qsTr("Rate Now")
            flat: true
            enabled: !root.rating
            onClicked: {
                root.rating = true
                root.chatState.feedback.startRateNow()
            }
        }
    }
}
