import QtQuick

// The spinning busy indicator of the panels: eight dots fading round a circle.
Item {
    id: spinner

    property color color: "gray"
    property bool running: visible

    implicitWidth: 32
    implicitHeight: 32

    Item {
        id: wheel
        anchors.fill: parent

        Repeater {
            model: 8
            Rectangle {
                required property int index
                readonly property real angle: index * Math.PI / 4
                width: spinner.width / 7
                height: width
                radius: width / 2
                color: spinner.color
                opacity: 0.2 + 0.8 * index / 7
                x: spinner.width / 2 + Math.cos(angle) * spinner.width * 0.38 - width / 2
                y: spinner.height / 2 + Math.sin(angle) * spinner.height * 0.38 - height / 2
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
