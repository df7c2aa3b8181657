import QtQuick
import QtQuick.Controls

// A menu as wide as its widest entry, never wider than the window. Qt Quick's keeps one width
// whatever its entries say, and elided the longer ones (German texts, a larger text size).
Menu {
    id: menu

    /// The widest entry's own width; follows the language and the text size.
    readonly property real widestEntry: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry && entry.visible)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return Math.ceil(widest)
    }
    width: Math.min(Math.max(implicitBackgroundWidth + leftInset + rightInset,
                             widestEntry + leftPadding + rightPadding),
                    Overlay.overlay ? Overlay.overlay.width - 16 : Infinity)
}
