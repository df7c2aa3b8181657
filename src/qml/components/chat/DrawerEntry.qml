import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// A drawer row with a leading icon.
ItemDelegate {
    id: entry
    property string iconName
    Layout.fillWidth: true
    contentItem: RowLayout {
        spacing: 16
        Icon { name: entry.iconName }
        Label {
            Layout.fillWidth: true
            text: entry.text
            color: Theme.text
            elide: Text.ElideRight
        }
    }
}
