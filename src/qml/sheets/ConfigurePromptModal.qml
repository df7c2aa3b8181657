import QtQuick
import QtQuick.Controls
import Quillmate

// Placeholder until this sheet is built.
Popup {
    required property ChatScreenState chatState
}
