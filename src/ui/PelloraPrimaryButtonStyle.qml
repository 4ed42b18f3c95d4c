import QtQuick
import Pellora

// The main action ("Save"): a white label on ink, the fill at 82 % while pressed.
PelloraButton {
    labelColor: PelloraColor.surface
    fill: PelloraColor.ink
    pressedFill: Qt.rgba(fill.r, fill.g, fill.b, 0.82)
    radius: 7
    labelSize: 12.5
    labelWeight: Font.DemiBold
    leftPadding: 14
    rightPadding: 14
    topPadding: 8
    bottomPadding: 8
}
