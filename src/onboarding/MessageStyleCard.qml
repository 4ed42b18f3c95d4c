import QtQuick
import Pellora

// One message style: a radio mark, its name, and the sample message written in that style.
Rectangle {
    id: card
    property string title
    property string subtitle
    property string bubbleText
    property bool selected: false
    signal chosen()

    width: 260
    height: 240
    radius: 16
    color: Qt.rgba(0.97, 0.97, 0.99, 1)
    border.width: 2
    border.color: selected ? Qt.rgba(0.72, 0.75, 0.97, 1) : "transparent"

    Column {
        x: 14
        y: 14
        width: card.width - 28
        spacing: 10
        Row {
            spacing: 8
            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                Rectangle { anchors.fill: parent; radius: 9; color: "transparent"; border.width: 2; border.color: Qt.rgba(0.75, 0.77, 0.93, 1) }
                Rectangle {
                    visible: card.selected
                    anchors.fill: parent
                    radius: 9
                    color: Qt.rgba(0.24, 0.67, 0.52, 1)
                    PelloraSymbol { anchors.centerIn: parent; name: "checkmark"; size: 9; color: "white" }
                }
            }
            Column {
                spacing: 1
                Text { text: card.title; font.pixelSize: 15; font.bold: true; color: Qt.rgba(0.22, 0.23, 0.27, 1) }
                Text { text: card.subtitle; font.pixelSize: 11; color: Qt.rgba(0.4, 0.41, 0.47, 1) }
            }
        }
        Rectangle {
            width: parent.width
            height: 140
            radius: 12
            color: "white"
            Rectangle {
                anchors.fill: parent
                anchors.margins: 12
                radius: 20
                color: Qt.rgba(0.05, 0.48, 0.98, 1)
                Text {
                    x: 14
                    y: 14
                    width: parent.width - 28
                    wrapMode: Text.WordWrap
                    text: card.bubbleText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: "white"
                }
            }
        }
    }
    PelloraPressArea {
        anchors.fill: parent
        radius: card.radius
        onActivated: card.chosen()
    }
}
