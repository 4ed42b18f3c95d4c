import QtQuick
import Pellora

// The segmented quality choice: one segment per quality, the chosen one raised on the track.
Item {
    id: picker

    property string selected
    property color labelColor: PelloraColor.ink
    signal picked(string value)

    readonly property var qualities: [
        { value: "best", label: "Best" },
        { value: "p1080", label: "1080p" },
        { value: "p720", label: "720p" },
        { value: "p480", label: "480p" },
        { value: "audioM4A", label: "M4A" },
        { value: "audioMP3", label: "MP3" }
    ]

    implicitHeight: 26
    opacity: enabled ? 1 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(picker.labelColor.r, picker.labelColor.g, picker.labelColor.b, 0.07)
    }

    Row {
        anchors.fill: parent
        anchors.margins: 2
        Repeater {
            model: picker.qualities
            Item {
                required property var modelData
                required property int index
                readonly property bool chosen: picker.selected === modelData.value
                objectName: "segment_" + modelData.value
                width: (picker.width - 4) / picker.qualities.length
                height: parent.height

                Rectangle {
                    anchors.fill: parent
                    visible: parent.chosen
                    radius: 5
                    color: "white"
                    border.width: 1
                    border.color: Qt.rgba(0, 0, 0, 0.08)
                }
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData.label
                    color: picker.labelColor
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12)
                    font.weight: parent.chosen ? Font.Medium : Font.Normal
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: picker.enabled
                    onClicked: picker.picked(parent.modelData.value)
                }
            }
        }
    }
}
