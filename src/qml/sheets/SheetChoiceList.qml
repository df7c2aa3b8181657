import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A drop-down list of texts that starts with no choice; only its label shows until one is made.
ColumnLayout {
    id: list
    /// Shown alone while nothing is chosen, and before the choice afterwards.
    property string label
    /// The texts offered.
    property var choices: []
    /// The current choice ("" for none).
    property string current
    signal chosen(string value)

    Layout.fillWidth: true
    spacing: 2

    ComboBox {
        objectName: list.objectName + "Box"
        Accessible.name: list.label
        // The read-only text inside shows the choice: a screen reader reads it as a field named by it.
        Component.onCompleted: contentItem.Accessible.name = Qt.binding(() => displayText)
        Layout.fillWidth: true
        model: list.choices
        currentIndex: list.choices.indexOf(list.current)
        displayText: currentIndex < 0 ? list.label : qsTr("%1: %2").arg(list.label).arg(currentText)
        onActivated: index => list.chosen(list.choices[index])
    }
}
