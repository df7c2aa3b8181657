import QtQuick
import Quillmate

// Files dropped anywhere on the chat screen: the first one is attached under the paperclip's
// rules. A frame shows while a drag with files hovers.
DropArea {
    id: area
    required property ChatScreenState chatState
    keys: ["text/uri-list"]

    onDropped: drop => {
        if (!drop.hasUrls)
            return
        drop.accept(Qt.CopyAction)
        area.chatState.composer.attachDroppedFiles(drop.urls)
    }

    Rectangle {
        objectName: "dropFrame"
        anchors.fill: parent
        visible: area.containsDrag
        color: "#223A4DB7"
        border.color: Theme.primary
        border.width: 2
        radius: 8
    }
}
