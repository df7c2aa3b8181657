import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// A drop-down list of [{text, value}] choices with an optional label above it; `value` is the
// current choice's value and `chosen(value)` reports the user's choice.
ColumnLayout {
    id: root
    /// The label above the list ("" for none).
    property string label
    /// [{text, value}] choices.
    property var choices: []
    /// The value shown as current.
    property string value
    /// The list itself.
    property alias box: box
    signal chosen(string value)

    spacing: 2
    Layout.fillWidth: true

    Label {
        visible: root.label !== ""
        text: root.label
        font.pixelSize: Theme.px(13)
        opacity: 0.7
    }
    ComboBox {
        id: box
        objectName: root.objectName + "Box"
        Accessible.name: root.label
        // The read-only text inside shows the choice: a screen reader reads it as a field named by it.
        Component.onCompleted: contentItem.Accessible.name = Qt.binding(() => displayText)
        Layout.fillWidth: true
        model: root.choices
        textRole: "text"
        valueRole: "value"
        currentIndex: {
            for (let i = 0; i < root.choices.length; ++i) {
                if (root.choices[i].value === root.value)
                    return i
            }
            return -1
        }
        onActivated: root.chosen(currentValue)
    }
}
