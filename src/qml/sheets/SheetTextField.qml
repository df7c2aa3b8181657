import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// A text box with its label above it and an optional hint inside it while it is empty.
ColumnLayout {
    id: root
    /// The label above the box.
    property string label
    /// The hint shown while the box is empty.
    property alias hint: field.placeholderText
    /// The box's text.
    property alias text: field.text
    /// The box itself (input hints, focus).
    property alias field: field
    /// The user changed the text.
    signal textEdited()

    spacing: 2
    Layout.fillWidth: true

    Label {
        text: root.label
        font.pixelSize: Theme.px(13)
        opacity: 0.7
    }
    TextField {
        id: field
        objectName: root.objectName + "Input"
        Accessible.name: root.label
        Layout.fillWidth: true
        onTextEdited: root.textEdited()
    }
}
