pragma Singleton
import QtQuick
import QtQuick.Controls.Material
import Quillmate

// The application-wide colours and type: Material with Quillmate's overrides, light or dark as
// Appearance says, and every size scaled by the text size.
QtObject {
    /// True while the dark colours are in use.
    readonly property bool dark: Appearance.dark
    /// The Material theme the controls follow.
    readonly property int materialTheme: dark ? Material.Dark : Material.Light
    /// The factor of the text size (0.8 to 2).
    readonly property real textScale: Appearance.textScale

    readonly property color primary: Appearance.colors.primary
    readonly property color onPrimary: Appearance.colors.onPrimary
    /// Selected tabs, checked controls and the focus ring.
    readonly property color accent: Appearance.colors.accent
    readonly property color link: Appearance.colors.link
    readonly property color background: Appearance.colors.background
    readonly property color titleBar: Appearance.colors.titleBar
    /// Sheets and dialogs.
    readonly property color surface: Appearance.colors.surface
    readonly property color textSheet: Appearance.colors.textSheet
    /// Body text and labels; icons.
    readonly property color text: Appearance.colors.text
    readonly property color icon: Appearance.colors.icon
    readonly property color iconDisabled: Appearance.colors.iconDisabled
    readonly property color error: Appearance.colors.error
    readonly property color notice: Appearance.colors.notice
    readonly property color onNotice: Appearance.colors.onNotice
    readonly property color noticeAction: Appearance.colors.noticeAction
    readonly property color card: Appearance.colors.card
    readonly property color cardHovered: Appearance.colors.cardHovered
    readonly property color cardPressed: Appearance.colors.cardPressed
    readonly property color cardBorder: Appearance.colors.cardBorder
    readonly property color favorite: Appearance.colors.favorite
    readonly property color siteButton: Appearance.colors.siteButton
    readonly property color handle: Appearance.colors.handle
    readonly property color codeBlock: Appearance.colors.codeBlock
    /// Every colour by name; the code highlighter takes its "codeKeyword", "codeString", ... here.
    readonly property var colors: Appearance.colors
    readonly property color scrim: Appearance.colors.scrim
    /// The title bar casts no shadow.
    readonly property int titleBarElevation: 0
    /// Input fields are filled; their outline is 1 wide (black on dark), corners of 4, a gap of 4
    /// around the floating label, which floats when the field has focus or text.
    readonly property color inputFill: Appearance.colors.inputFill
    readonly property color inputBorder: Appearance.colors.inputBorder
    readonly property real inputBorderWidth: 1.0
    readonly property real inputRadius: 4.0
    readonly property real inputLabelGap: 4.0
    readonly property color userBubble: Appearance.colors.userBubble
    readonly property color botBubble: Appearance.colors.botBubble
    /// The ring around the control that has keyboard focus.
    readonly property real focusRingWidth: 2

    readonly property string fontFamily: "Inter"
    /// The families the body styles fall back to, in order (set on the application font).
    readonly property var bodyFallbackFamilies: ["ui-sans-serif", "-apple-system", "system-ui",
        "Segoe UI", "Helvetica", "Apple Color Emoji", "Noto Color Emoji", "Arial", "sans-serif",
        "Segoe UI Emoji", "Segoe UI Symbol"]
    readonly property int titleLargeSize: px(28)
    readonly property int titleLargeWeight: 700
    readonly property int bodySize: px(16)
    /// Large title: Inter 28, weight 700, no fallback families.
    readonly property font titleLarge: Qt.font({ family: "Inter", pixelSize: titleLargeSize, weight: 700 })
    /// Large and medium body text: Inter 16.
    readonly property font bodyLarge: Qt.font({ family: "Inter", pixelSize: bodySize })
    readonly property font bodyMedium: Qt.font({ family: "Inter", pixelSize: bodySize })

    /// Duration of an animated theme change.
    readonly property int themeAnimationMs: 200

    /// A size given at 100 % text size, at the text size in use.
    function px(size) {
        return Math.round(size * Appearance.textScale)
    }
}
