pragma Singleton
import QtQuick

// The application-wide colours and type.
QtObject {
    readonly property color primary: "#3A4DB7"
    readonly property color background: "#121212"
    readonly property color titleBar: "#1F1F1F"
    readonly property color inputFill: "#1E1E1E"
    readonly property color userBubble: "#2A2A2A"
    readonly property color botBubble: "#424242"
    readonly property string fontFamily: "Inter"
    readonly property int titleLargeSize: 28
    readonly property int bodySize: 16
    readonly property int themeAnimationMs: 200
}
