import QtQuick
import Pellora

// One voice mode on Home: its symbol and name (and a check mark when selected) on a chip, ink when
// selected; the mode's subtitle as its help text.
Item {
    id: chip

    required property string name
    required property string icon
    required property string subtitle
    required property bool isSelected
    signal select()

    readonly property color labelColor: isSelected ? "white" : PelloraColor.inkSecondary

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: chip.isSelected ? PelloraColor.ink : "white"
        border.width: chip.isSelected ? 0 : 1
        border.color: PelloraColor.hairline
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        PelloraSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.icon
            size: 11
            color: chip.labelColor
        }
        Text {
            objectName: "name"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.name
            color: chip.labelColor
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(12)
            font.weight: chip.isSelected ? Font.DemiBold : Font.Medium
        }
        PelloraSymbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.isSelected
            name: "checkmark"
            size: 9
            color: chip.labelColor
        }
    }
    PelloraPressArea {
        id: area
        anchors.fill: parent
        radius: 8
        hoverEnabled: true
        onActivated: chip.select()
    }
    PelloraToolTip {
        text: chip.subtitle
        shown: area.containsMouse
    }
}
