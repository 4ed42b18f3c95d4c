import QtQuick
import QtQuick.Layouts
import Pellora

// One example of formatting instructions: its title across the form; a click hands its prompt over.
Item {
    id: button

    required property string title
    required property string prompt
    signal tap(string prompt)

    implicitHeight: row.implicitHeight + 16
    Layout.fillWidth: true

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: PelloraColor.canvas
        border.width: 1
        border.color: PelloraColor.hairline
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        Text {
            text: button.title
            color: PelloraColor.ink
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(12)
            font.weight: Font.Medium
        }
        Item { Layout.fillWidth: true }
        PelloraSymbol {
            name: "arrow.up.left"
            size: 10
            color: PelloraColor.inkMuted
        }
    }
    PelloraPressArea {
        anchors.fill: parent
        radius: 7
        onActivated: button.tap(button.prompt)
    }
}
