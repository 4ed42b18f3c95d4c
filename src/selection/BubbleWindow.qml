import QtQuick

// The bubble's panel: borderless, above other windows, never taking the keyboard from the application that
// holds the selection. Its size and place come from BubbleWindow (C++).
Window {
    id: panel

    required property var bubble

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.X11BypassWindowManagerHint
    color: "transparent"
    width: 300
    height: 44

    BubbleMenuView {
        objectName: "bubbleMenu"
        visible: panel.bubble.hasContent
        dark: panel.bubble.isDarkAppearance
        isXReplyEnabled: panel.bubble.isXReplyEnabled
        orderedItems: panel.bubble.orderedItems
        appIconSource: panel.bubble.appIconSource
        onActionSelected: function (actionId) { panel.bubble.actionSelected(actionId) }
    }
}
