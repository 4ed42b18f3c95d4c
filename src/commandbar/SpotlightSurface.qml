import QtQuick

// The surface of the bar and of the list: filled with the palette's card, outlined with its line, with one
// radius for the top corners and one for the bottom ones, so that the bar and the list hanging below it
// read as one shape. Drawn as two clipped halves: Qt Quick's rectangles have one radius.
Item {
    id: surface

    property real topRadius: 27
    property real bottomRadius: 27
    required property var colors

    Item {
        width: surface.width
        height: Math.ceil(surface.height / 2)
        clip: true

        Rectangle {
            width: surface.width
            height: surface.height
            radius: surface.topRadius
            color: surface.colors.card
        }
        Rectangle {
            width: surface.width
            height: surface.height
            radius: surface.topRadius
            color: "transparent"
            border.color: surface.colors.line
            border.width: 1
        }
    }

    Item {
        id: lower
        y: Math.ceil(surface.height / 2)
        width: surface.width
        height: surface.height - y
        clip: true

        Rectangle {
            y: -lower.y
            width: surface.width
            height: surface.height
            radius: surface.bottomRadius
            color: surface.colors.card
        }
        // Over the fill: a translucent outline blends with the card, not with what lies behind the window.
        Rectangle {
            y: -lower.y
            width: surface.width
            height: surface.height
            radius: surface.bottomRadius
            color: "transparent"
            border.color: surface.colors.line
            border.width: 1
        }
    }
}
