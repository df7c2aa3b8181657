import QtQuick
import QtQuick.Controls
import Quillmate

// Placeholder until the composer is built.
Item {
    required property ChatScreenState chatState
    implicitHeight: 56
}
