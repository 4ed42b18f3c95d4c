import QtQuick
import Pellora

// A key cap: the key's name as given, monospaced, on a white rounded pill.
Item {
    id: pill

    required property string key

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 5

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
        x: 6
        y: 2.5
        text: pill.key
        color: PelloraColor.inkSecondary
        font.family: PelloraFont.monospacedFamily
        font.pointSize: PelloraFont.points(10.5)
        font.weight: Font.Medium
    }
}
