import QtQuick
import QtQuick.Templates as T
import Pellora

// A chip that appends a placeholder token ("{date}") to the snippet's expansion; Tab focuses it, Space or
// Return presses it.
T.AbstractButton {
    id: chip

    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 6

    contentItem: Text {
        id: label
        text: chip.text
        color: PelloraColor.inkSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: PelloraFont.monospacedFamily
        font.pointSize: PelloraFont.points(10)
        font.weight: Font.Medium
    }
    background: Rectangle {
        radius: 4
        color: chip.down ? PelloraColor.canvas : PelloraColor.surface
        border.width: 1
        border.color: PelloraColor.hairline
    }

    PelloraToolTip {
        objectName: "toolTip"
        shown: chip.hovered
        text: "Insert " + chip.text + " placeholder"
    }

    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) chip.clicked() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) chip.clicked() }

    PelloraFocusRing {
        controlRadius: 4
    }
}
