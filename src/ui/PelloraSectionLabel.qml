import QtQuick
import Pellora

// A group heading: the text in capitals, monospaced, tracked out, muted.
Text {
    color: PelloraColor.inkMuted
    font.family: PelloraFont.monospacedFamily
    font.pointSize: PelloraFont.points(10.5)
    font.weight: Font.Medium
    font.letterSpacing: 2
    font.capitalization: Font.AllUppercase
}
