import QtQuick

// The bubble's panel: borderless, above other windows, never taking the keyboard from the application that
// holds the selection. Its size and place come from BubbleWindow (C++).
Window {
    id: panel

    // The bubble being shown; none while the panel waits, hidden, for the next one.
    required property var bubble
    readonly property bool filled: bubble !== null && bubble !== undefined

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.X11BypassWindowManagerHint
    color: "transparent"
    width: 300
    height: 44

    BubbleMenuView {
        objectName: "bubbleMenu"
        visible: panel.filled && panel.bubble.hasContent
        dark: panel.filled && panel.bubble.isDarkAppearance
        isXReplyEnabled: panel.filled && panel.bubble.isXReplyEnabled
        orderedItems: panel.filled ? panel.bubble.orderedItems : []
        appIconSource: panel.filled ? panel.bubble.appIconSource : ""
        onActionSelected: function (actionId) {
            if (panel.filled)
                panel.bubble.actionSelected(actionId)
        }
    }
}
