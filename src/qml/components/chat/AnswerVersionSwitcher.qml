import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmate

// "‹ 2/3 ›" beside a regenerated answer's actions: steps through the answer's versions with the
// mouse, or with Tab to an arrow and Space, Enter, Left or Right.
RowLayout {
    id: switcher
    objectName: "versionSwitcher"
    /// How many versions the answer has.
    required property int count
    /// The 0-based place of the version shown.
    required property int shown
    /// The user asked for version `index` (0-based).
    signal showRequested(int index)
    spacing: 0

    function step(by) {
        const index = shown + by
        if (index < 0 || index >= count)
            return
        const hadFocus = previous.activeFocus || next.activeFocus
        showRequested(index)
        // At the first or last version one arrow goes grey: the focus moves to the other.
        if (hadFocus)
            Qt.callLater(() => {
                if (!previous.enabled)
                    next.forceActiveFocus()
                else if (!next.enabled)
                    previous.forceActiveFocus()
            })
    }

    ToolButton {
        id: previous
        objectName: "previousVersionButton"
        text: "\u2039"
        font.pixelSize: Theme.px(18)
        implicitWidth: 28
        enabled: switcher.shown > 0
        focusPolicy: Qt.StrongFocus
        Accessible.name: qsTr("previous version")
        Accessible.onPressAction: switcher.step(-1)
        onClicked: switcher.step(-1)
        Keys.onLeftPressed: switcher.step(-1)
        Keys.onRightPressed: switcher.step(1)
    }
    Text {
        objectName: "versionLabel"
        text: (switcher.shown + 1) + "/" + switcher.count
        color: Theme.text
        font.pixelSize: Theme.px(14)
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Version %1 of %2").arg(switcher.shown + 1).arg(switcher.count)
    }
    ToolButton {
        id: next
        objectName: "nextVersionButton"
        text: "\u203A"
        font.pixelSize: Theme.px(18)
        implicitWidth: 28
        enabled: switcher.shown < switcher.count - 1
        focusPolicy: Qt.StrongFocus
        Accessible.name: qsTr("next version")
        Accessible.onPressAction: switcher.step(1)
        onClicked: switcher.step(1)
        Keys.onLeftPressed: switcher.step(-1)
        Keys.onRightPressed: switcher.step(1)
    }
}
