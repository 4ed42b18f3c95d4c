import QtQuick
import Pellora

// An accent action: a dark label on the accent blue (the name says amber; the colour is blue), the fill at
// 82 % while pressed.
PelloraButton {
    labelColor: PelloraColor.ink
    fill: PelloraColor.accent
    pressedFill: Qt.rgba(fill.r, fill.g, fill.b, 0.82)
    radius: 7
    labelSize: 12.5
    labelWeight: Font.DemiBold
    leftPadding: 14
    rightPadding: 14
    topPadding: 8
    bottomPadding: 8
}
