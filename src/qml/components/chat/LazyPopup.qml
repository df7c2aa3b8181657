import QtQuick

// Stands in for a popup that is built the first time it opens. Most runs open few of the chat
// screen's sheets and dialogs, and each one built up front costs start-up time and memory.
// It answers what the screen and its shortcuts ask of a popup: open(), close(), opened, visible.
QtObject {
    id: lazy
    /// The popup to build; its parent item is `parentItem`.
    required property Component component
    required property Item parentItem
    /// The popup once built, else null.
    property var popup: null
    readonly property bool opened: popup ? popup.opened : false
    readonly property bool visible: popup ? popup.visible : false
    readonly property Item contentItem: popup ? popup.contentItem : null

    /// The popup, built now if it was not yet.
    function load() {
        if (!popup) {
            popup = component.createObject(parentItem)
            if (!popup)
                console.warn("Could not build a popup:", component.errorString())
        }
        return popup
    }
    function open() {
        const p = load()
        if (p)
            p.open()
    }
    function close() {
        if (popup)
            popup.close()
    }
}
