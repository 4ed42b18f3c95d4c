import QtQuick

// A thin linear progress bar: filled up to `value` (0 to 1) when determinate, otherwise a segment that
// sweeps back and forth.
Item {
    id: bar

    property bool determinate: false
    property real value: 0
    property color trackColor: "#1F000000"
    property color fillColor: "#0A84FF"

    implicitHeight: 6

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: bar.trackColor
        clip: true

        Rectangle {
            objectName: "progressFill"
            visible: bar.determinate
            width: parent.width * Math.max(0, Math.min(1, bar.value))
            height: parent.height
            radius: height / 2
            color: bar.fillColor
        }
        Rectangle {
            id: sweep
            objectName: "progressSweep"
            visible: !bar.determinate
            width: parent.width * 0.3
            height: parent.height
            radius: height / 2
            color: bar.fillColor
            SequentialAnimation on x {
                running: sweep.visible
                loops: Animation.Infinite
                NumberAnimation { from: 0; to: bar.width - sweep.width; duration: 900; easing.type: Easing.InOutQuad }
                NumberAnimation { from: bar.width - sweep.width; to: 0; duration: 900; easing.type: Easing.InOutQuad }
            }
        }
    }
}
