import QtQuick
import QtQuick.Controls
import Quillmate

// Frame only for now; the sign-in flow fills it.
Item {
    Label {
        anchors.centerIn: parent
        text: "Login & Signup"
        font.bold: true
        font.pixelSize: 28
    }
}
