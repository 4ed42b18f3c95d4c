import QtQuick

// The level of a spoken follow-up while it is recorded: 25 capsules over a backdrop, tallest and most opaque
// in the middle. Heights come from AssistantView (one frame every 16 ms while recording).
Item {
    id: waveform

    property bool dark: false
    property var heights: []
    property var opacities: []

    Rectangle {
        anchors.fill: parent
        color: waveform.dark ? Qt.rgba(0, 0, 0, 0.4) : Qt.rgba(1, 1, 1, 0.4)
    }
    Row {
        anchors.centerIn: parent
        spacing: 4
        Repeater {
            model: waveform.heights.length
            delegate: Rectangle {
                required property int index
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: waveform.heights.length > index ? waveform.heights[index] : 6
                radius: 3
                color: waveform.dark ? "white" : Qt.rgba(0.2, 0.2, 0.2, 1)
                opacity: waveform.opacities.length > index ? waveform.opacities[index] : 1
            }
        }
    }
}
