import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillmate

// A modal sheet that rises from the bottom of the window. Tapping outside it or dragging its
// handle down dismisses it. With `tall` it opens at 85% of the window and can be dragged between
// 50% and 95%; otherwise it is as tall as its content.
Popup {
    id: sheet
    // Focus goes inside when this opens and back where it was when it closes.
    PopupFocusReturn { popup: sheet; defaultButton: sheet.defaultButton; initialFocus: sheet.initialFocus }

    /// The button Enter presses (Ctrl+Enter in a text box of several lines).
    property Item defaultButton: null
    /// The control that takes focus at opening, when it is not the first field.
    property Item initialFocus: null
    /// The sheet's heading; a screen reader names the sheet by it.
    property string title

    // A popup is announced by its item: a dialog with the sheet's heading as its name.
    Component.onCompleted: {
        const item = contentItem ? contentItem.parent : null
        if (item) {
            item.Accessible.role = Accessible.Dialog
            item.Accessible.name = Qt.binding(() => sheet.title)
        }
    }

    /// True for the sheets that open at 85% of the window and can be resized by dragging.
    property bool tall: false
    /// The sheet's height as a share of the window while `tall`.
    property real heightRatio: 0.85
    readonly property real windowHeight: parent ? parent.height : 600

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    width: parent ? parent.width : 400
    height: tall ? Math.round(windowHeight * heightRatio)
                 : Math.min(implicitHeight, windowHeight * 0.95)
    y: windowHeight - height
    topPadding: 28
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 20

    Material.theme: Theme.materialTheme
    Material.accent: Theme.accent

    onAboutToShow: heightRatio = 0.85
    // The transitions animate y and so break its binding: without this, a sheet closed once
    // opens the next time below the window (only the dimming shows).
    onOpened: y = Qt.binding(() => windowHeight - height)

    Overlay.modal: Rectangle { color: Theme.scrim }

    enter: Transition {
        NumberAnimation {
            property: "y"; from: sheet.windowHeight; to: sheet.windowHeight - sheet.height
            duration: 200; easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.windowHeight; duration: 150; easing.type: Easing.InCubic }
    }

    background: Rectangle {
        color: Theme.surface
        radius: 16
        // Square bottom corners: only the top of the sheet is rounded.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            id: handle
            width: 40
            height: 4
            radius: 2
            color: Theme.handle
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 10
        }
        Item {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 28
            DragHandler {
                id: drag
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                property real startRatio: 0.85
                property real startHeight: 0
                onActiveChanged: {
                    if (active) {
                        startRatio = sheet.heightRatio
                        startHeight = sheet.height
                    } else if (sheet.tall ? sheet.heightRatio <= 0.5 && translation.y > 40
                                          : translation.y > sheet.height / 3) {
                        sheet.close()
                    }
                }
                onTranslationChanged: {
                    if (active && sheet.tall)
                        sheet.heightRatio = Math.max(0.5, Math.min(0.95,
                            startRatio - translation.y / sheet.windowHeight))
                }
            }
        }
    }
}
