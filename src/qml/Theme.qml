pragma Singleton
import QtQuick

// The application-wide colours and type: Material Dark with Quillmate's overrides.
QtObject {
    readonly property color primary: "#3A4DB7"
    readonly property color background: "#121212"
    readonly property color titleBar: "#1F1F1F"
    /// The title bar casts no shadow.
    readonly property int titleBarElevation: 0
    /// Input fields are filled; their outline is black, 1 wide, corners of 4, a gap of 4 around
    /// the floating label, which floats when the field has focus or text.
    readonly property color inputFill: "#1E1E1E"
    readonly property color inputBorder: "#000000"
    readonly property real inputBorderWidth: 1.0
    readonly property real inputRadius: 4.0
    readonly property real inputLabelGap: 4.0
    readonly property color userBubble: "#2A2A2A"
    readonly property color botBubble: "#424242"

    readonly property string fontFamily: "Inter"
    /// The families the body styles fall back to, in order (set on the application font).
    readonly property var bodyFallbackFamilies: ["ui-sans-serif", "-apple-system", "system-ui",
        "Segoe UI", "Helvetica", "Apple Color Emoji", "Arial", "sans-serif", "Segoe UI Emoji",
        "Segoe UI Symbol"]
    readonly property int titleLargeSize: 28
    readonly property int titleLargeWeight: 700
    readonly property int bodySize: 16
    /// Large title: Inter 28, weight 700, no fallback families.
    readonly property font titleLarge: Qt.font({ family: "Inter", pixelSize: 28, weight: 700 })
    /// Large and medium body text: Inter 16.
    readonly property font bodyLarge: Qt.font({ family: "Inter", pixelSize: 16 })
    readonly property font bodyMedium: Qt.font({ family: "Inter", pixelSize: 16 })

    /// Duration of an animated theme change.
    readonly property int themeAnimationMs: 200
}
