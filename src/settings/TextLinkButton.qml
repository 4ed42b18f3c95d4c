import QtQuick
import QtQuick.Templates as T
import Pellora

// A plain button that is only its label ("Clear all", "Restore defaults", "Reset all"); Tab focuses it, Space
// or Return presses it.
T.AbstractButton {
    id: button

    property color tint: PelloraColor.inkMuted
    property real labelSize: 11

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight + 4
    focusPolicy: Qt.TabFocus
    hoverEnabled: false

    contentItem: Text {
        id: label
        objectName: "label"
        text: button.text
        color: button.tint
        opacity: button.down ? 0.6 : 1
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(button.labelSize)
        font.weight: Font.Medium
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {}

    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) button.clicked() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) button.clicked() }

    PelloraFocusRing {
        controlRadius: 3
    }
}
