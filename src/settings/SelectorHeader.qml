import QtQuick
import QtQuick.Layouts
import Pellora

// The head of a selector card: the card's symbol on a pale blue tile, a small capitalised label and the
// title.
RowLayout {
    id: header

    required property string symbol
    required property real symbolSize
    required property string label
    required property string title

    spacing: 14
    Layout.fillWidth: true

    Rectangle {
        Layout.preferredWidth: 38
        Layout.preferredHeight: 38
        radius: 9
        color: PelloraColor.accentSoft
        PelloraSymbol {
            anchors.centerIn: parent
            name: header.symbol
            size: header.symbolSize
            color: PelloraColor.accentStrong
        }
    }
    ColumnLayout {
        spacing: 3
        Layout.fillWidth: true
        Text {
            text: header.label
            color: PelloraColor.inkMuted
            font.family: PelloraFont.monospacedFamily
            font.pointSize: PelloraFont.points(9.5)
            font.weight: Font.Medium
            font.letterSpacing: 1.6
        }
        Text {
            text: header.title
            color: PelloraColor.ink
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(13.5)
            font.weight: Font.Medium
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
}
