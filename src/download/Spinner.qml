import QtQuick

// A small indeterminate spinner: eight dots fading round a circle, turning while it is visible.
Item {
    id: spinner

    property real size: 12
    property color color: "gray"

    implicitWidth: size
    implicitHeight: size

    Item {
        id: dial
        anchors.fill: parent
        Repeater {
            model: 8
            Rectangle {
                required property int index
                readonly property real angle: index * Math.PI / 4
                width: spinner.size * 0.2
                height: width
                radius: width / 2
                color: spinner.color
                opacity: 0.25 + 0.75 * index / 7
                x: spinner.size / 2 + Math.cos(angle) * spinner.size * 0.38 - width / 2
                y: spinner.size / 2 + Math.sin(angle) * spinner.size * 0.38 - height / 2
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
    }
}
