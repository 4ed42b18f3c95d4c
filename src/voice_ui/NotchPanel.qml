import QtQuick
import QtQuick.Window

// The band around the camera housing: icon on its left, bars on its right; hovering it unfolds the
// icon and bars in a row below. Never takes the keyboard.
Window {
    id: panel

    required property var manager
    property real compactHeight: 32
    readonly property real sideWidth: 64
    property bool expanded: hover.hovered

    title: "tevu"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.X11BypassWindowManagerHint
    color: "transparent"
    height: expanded ? compactHeight + 36 : compactHeight

    Rectangle {
        anchors.fill: parent
        color: "black"
        radius: 10
        // Only the lower corners are round: the band runs into the top edge of the screen.
        Rectangle {
            width: parent.width
            height: parent.radius
            color: "black"
        }
    }

    HoverHandler {
        id: hover
    }

    NotchIconView {
        objectName: "notchIcon"
        x: (panel.sideWidth - width) / 2
        y: (panel.compactHeight - height) / 2
        manager: panel.manager
        fixedSize: 24
    }

    NotchBarsView {
        objectName: "notchBars"
        x: panel.width - panel.sideWidth + (panel.sideWidth - width) / 2
        y: (panel.compactHeight - height) / 2
        manager: panel.manager
        fixedWidth: 52
        fixedHeight: 30
    }

    NotchExpandedView {
        objectName: "notchExpanded"
        anchors.horizontalCenter: parent.horizontalCenter
        y: panel.compactHeight
        visible: panel.expanded
        manager: panel.manager
    }
}
