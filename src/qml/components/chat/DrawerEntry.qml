import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// A drawer row with a leading icon.
ItemDelegate {
    id: entry
    property string iconName
    // Delegates take no focus by default; these rows are the only way to their actions.
    focusPolicy: Qt.StrongFocus
    Layout.fillWidth: true
    contentItem: RowLayout {
        spacing: 16
        Icon { name: entry.iconName }
        Label {
            objectName: "entryLabel"
            Layout.fillWidth: true
            text: entry.text
            color: Theme.text
            elide: Text.ElideRight
        }
    }
}
