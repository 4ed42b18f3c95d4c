import QtQuick
import QtQuick.Layouts
import Pellora

// A voice mode to choose: its symbol, name and subtitle on a card, outlined in blue with a check mark when
// selected, and a trash button when the mode can be deleted. A click on the card reports select(), the
// trash button remove().
Item {
    id: card

    required property string name
    required property string icon
    required property string subtitle
    required property bool isSelected
    property bool deletable: false
    signal select()
    signal remove()

    implicitWidth: 400
    implicitHeight: row.implicitHeight + 28
    Layout.fillWidth: true

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: PelloraColor.canvas
        border.width: card.isSelected ? 1.5 : 1
        border.color: card.isSelected ? Qt.rgba(PelloraColor.accent.r, PelloraColor.accent.g, PelloraColor.accent.b, 0.6)
                                      : PelloraColor.hairline
    }

    PelloraPressArea {
        anchors.fill: parent
        radius: 12
        onActivated: card.select()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14

        Rectangle {
            objectName: "iconTile"
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 8
            color: card.isSelected ? PelloraColor.accentSoft : PelloraColor.surface
            border.width: 1
            border.color: PelloraColor.hairline
            PelloraSymbol {
                anchors.centerIn: parent
                name: card.icon
                size: 15
                color: card.isSelected ? PelloraColor.accentStrong : PelloraColor.inkSecondary
            }
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            Text {
                objectName: "name"
                text: card.name
                color: PelloraColor.ink
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(13.5)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                objectName: "subtitle"
                text: card.subtitle
                color: PelloraColor.inkMuted
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(11.5)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        Item {
            objectName: "trashButton"
            visible: card.deletable
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            PelloraSymbol {
                anchors.centerIn: parent
                name: "trash"
                size: 12
                color: Qt.rgba(PelloraColor.danger.r, PelloraColor.danger.g, PelloraColor.danger.b, 0.8)
            }
            PelloraPressArea {
                anchors.fill: parent
                radius: 4
                onActivated: card.remove()
            }
        }
        Rectangle {
            objectName: "checkmark"
            visible: card.isSelected
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            radius: 11
            color: PelloraColor.accentSoft
            PelloraSymbol {
                anchors.centerIn: parent
                name: "checkmark"
                size: 12
                color: PelloraColor.accent
            }
        }
    }
}
