import QtQuick
import QtQuick.Templates as T
import Pellora

// The single-line field of the inline editors: 12 pt on a white field of radius 6 with a hairline outline.
// Return in it does nothing.
T.TextField {
    id: field

    implicitWidth: Math.max(implicitBackgroundWidth, 60)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    leftPadding: 9
    rightPadding: 9
    topPadding: 6
    bottomPadding: 6
    color: PelloraColor.ink
    selectionColor: PelloraColor.accentSoft
    selectedTextColor: PelloraColor.ink
    font.family: PelloraFont.systemFamily
    font.pointSize: PelloraFont.points(12)
    verticalAlignment: TextInput.AlignVCenter

    Text {
        x: field.leftPadding
        y: field.topPadding
        width: field.width - field.leftPadding - field.rightPadding
        height: field.height - field.topPadding - field.bottomPadding
        visible: field.text.length === 0 && !field.preeditText
        text: field.placeholderText
        color: Qt.rgba(PelloraColor.inkMuted.r, PelloraColor.inkMuted.g, PelloraColor.inkMuted.b, 0.7)
        font: field.font
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 6
        color: PelloraColor.surface
        border.width: 1
        border.color: PelloraColor.hairline
    }

    PelloraFocusRing {
        controlRadius: 6
    }
}
