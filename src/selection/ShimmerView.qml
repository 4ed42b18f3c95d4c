import QtQuick

// One placeholder line while the answer is awaited: a rounded bar with a highlight sweeping across it.
Item {
    id: shimmer

    property bool dark: false
    property real phase: 0

    Rectangle {
        id: bar
        anchors.fill: parent
        radius: 4
        color: shimmer.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.12)
        clip: true

        Rectangle {
            width: 40
            height: bar.height
            x: (bar.width + 40) * shimmer.phase - 40
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.5; color: shimmer.dark ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(0, 0, 0, 0.1) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1200
        loops: Animation.Infinite
        running: shimmer.visible
    }
}
