import QtQuick
import Pellora

// A rounded surface around the content given as its child, with a hairline border drawn over it. padding
// insets the content on all four edges; without it the content is drawn edge to edge inside the border.
// The card takes its content's implicit size; give the content anchors.fill: parent to follow the card's.
Item {
    id: card

    required property color fill
    required property real radius
    property real padding: 0
    default property alias content: holder.data

    readonly property Item contentChild: holder.children.length > 0 ? holder.children[0] : null

    implicitWidth: (contentChild ? contentChild.implicitWidth : 0) + 2 * padding
    implicitHeight: (contentChild ? contentChild.implicitHeight : 0) + 2 * padding

    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: card.fill
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: card.padding
    }

    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: 1
        border.color: PelloraColor.hairline
    }
}
