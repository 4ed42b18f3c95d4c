import QtQuick
import Pellora

// A secondary action ("Done", "Cancel"): an ink label on white with a hairline border, canvas while pressed.
PelloraButton {
    labelColor: PelloraColor.ink
    fill: PelloraColor.surface
    pressedFill: PelloraColor.canvas
    borderColor: PelloraColor.hairline
    radius: 6
    labelSize: 12
    labelWeight: Font.Medium
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
}
