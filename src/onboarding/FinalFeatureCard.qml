import QtQuick
import Pellora

// One feature of the summary: its symbol, name, the gesture that starts it and a line about it.
Rectangle {
    id: card
    property string icon
    property color iconColor: "black"
    property string title
    property string shortcut
    property string description
    height: content.height + 32
    radius: 14
    color: "white"
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.04)

    Column {
        id: content
        y: 16
        x: 8
        width: card.width - 16
        spacing: 10
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40; height: 40; radius: 20
            color: Qt.rgba(card.iconColor.r, card.iconColor.g, card.iconColor.b, 0.1)
            PelloraSymbol { anchors.centerIn: parent; name: card.icon; size: 20; color: card.iconColor }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: card.title
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Qt.rgba(0.09, 0.09, 0.09, 1)
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: shortcutText.implicitWidth + 16
            height: shortcutText.implicitHeight + 6
            radius: 5
            color: Qt.rgba(0, 0, 0, 0.05)
            Text { id: shortcutText; anchors.centerIn: parent; text: card.shortcut; font.pixelSize: 11; font.weight: Font.Medium; color: Qt.rgba(0.45, 0.45, 0.5, 1) }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: card.description
            font.pixelSize: 11
            color: Qt.rgba(0.55, 0.55, 0.6, 1)
        }
    }
}
