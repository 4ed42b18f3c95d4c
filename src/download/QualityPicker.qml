import QtQuick
import Pellora

// The segmented quality choice: one segment per quality, the chosen one raised on the track. A click picks
// the segment under it. From the keyboard the picker is one Tab stop, in the kit's focus ring: the arrow
// keys walk the segments (the one they are on is outlined, the chosen one to begin with), and Space or
// Return picks it.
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
    // The segment the arrow keys are on.
    property int cursor: 0

    function indexOf(value) {
        return Math.max(0, qualities.findIndex(quality => quality.value === value))
    }

    implicitHeight: 26
    opacity: enabled ? 1 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: Qt.rgba(picker.labelColor.r, picker.labelColor.g, picker.labelColor.b, 0.07)
    }

    Row {
        id: segments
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
                Rectangle {
                    objectName: "keyboardMark"
                    anchors.fill: parent
                    visible: choice.activeFocus && picker.cursor === parent.index
                    radius: 5
                    color: "transparent"
                    border.width: 1.5
                    border.color: PelloraColor.accent
                }
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData.label
                    color: picker.labelColor
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12)
                    font.weight: parent.chosen ? Font.Medium : Font.Normal
                }
            }
        }
    }

    // One control over the whole track. Tab gives it the keyboard focus (a click does not).
    MouseArea {
        id: choice
        objectName: "qualityChoice"
        anchors.fill: parent
        enabled: picker.enabled
        activeFocusOnTab: enabled
        onActiveFocusChanged: if (activeFocus) picker.cursor = picker.indexOf(picker.selected)
        onClicked: mouse => {
            const at = Math.floor((mouse.x - segments.x) / (segments.width / picker.qualities.length));
            picker.picked(picker.qualities[Math.min(Math.max(at, 0), picker.qualities.length - 1)].value);
        }
        Keys.onPressed: event => {
            if ((event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier)
                return;
            if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
                event.accepted = true;
                const step = event.key === Qt.Key_Left ? -1 : 1;
                picker.cursor = Math.min(Math.max(picker.cursor + step, 0), picker.qualities.length - 1);
            } else if ((event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                       && !event.isAutoRepeat) {
                event.accepted = true;
                picker.picked(picker.qualities[picker.cursor].value);
            }
        }

        PelloraFocusRing {
            controlRadius: 7
        }
    }
}
