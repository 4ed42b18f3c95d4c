import QtQuick
import Pellora

// A language to choose (the language spoken): its flag and name on a chip, white on ink when selected.
// A click reports select(); the chip neither selects itself nor stores anything.
Item {
    id: button

    required property string flag
    required property string name
    required property bool isSelected
    signal select()

    // The measures; the translation targets use smaller ones.
    property real rowSpacing: 6
    property real flagSize: 13
    property real nameSize: 12
    property real horizontalPadding: 12
    property real verticalPadding: 7
    property real radius: 7

    implicitWidth: row.implicitWidth + 2 * horizontalPadding
    implicitHeight: row.implicitHeight + 2 * verticalPadding

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: button.isSelected ? PelloraColor.ink : PelloraColor.surface
        border.width: button.isSelected ? 0 : 1
        border.color: PelloraColor.hairline
    }

    Row {
        id: row
        x: button.horizontalPadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: button.rowSpacing
        Text {
            objectName: "flag"
            anchors.verticalCenter: parent.verticalCenter
            text: button.flag
            font.pointSize: PelloraFont.points(button.flagSize)
        }
        Text {
            objectName: "name"
            anchors.verticalCenter: parent.verticalCenter
            text: button.name
            color: button.isSelected ? PelloraColor.surface : PelloraColor.inkSecondary
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(button.nameSize)
            font.weight: button.isSelected ? Font.DemiBold : Font.Medium
        }
    }

    PelloraPressArea {
        anchors.fill: parent
        radius: button.radius
        onActivated: button.select()
    }
}
