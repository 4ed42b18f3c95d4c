import QtQuick
import Pellora

// A small capitalised label on a white rounded chip; color tints only the text.
Item {
    id: tag

    required property string text
    required property color color

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 6

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: PelloraColor.surface
        border.width: 1
        border.color: PelloraColor.hairline
    }

    Text {
        id: label
        objectName: "label"
        x: 7
        y: 3
        text: tag.text
        color: tag.color
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(10)
        font.weight: Font.DemiBold
        font.letterSpacing: 1.2
        font.capitalization: Font.AllUppercase
    }
}
