import QtQuick
import QtQuick.Templates as T
import Pellora

// A borderless text field on a white rounded field with a hairline outline.
T.TextField {
    id: field

    property real textSize: 13.5

    implicitWidth: Math.max(implicitBackgroundWidth, placeholder.implicitWidth + leftPadding + rightPadding, 120)
    implicitHeight: Math.max(implicitBackgroundHeight, contentHeight + topPadding + bottomPadding)
    padding: 10
    color: PelloraColor.ink
    selectionColor: PelloraColor.accentSoft
    selectedTextColor: PelloraColor.ink
    font.family: PelloraFont.systemFamily
    font.pointSize: PelloraFont.points(textSize)
    verticalAlignment: TextInput.AlignVCenter

    Text {
        id: placeholder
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
        radius: 8
        color: PelloraColor.surface
        border.width: 1
        border.color: PelloraColor.hairline
    }

    PelloraFocusRing {
        controlRadius: 8
    }
}
