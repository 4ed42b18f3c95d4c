import QtQuick
import QtQuick.Shapes

// The right-hand part of a keyboard whose dictation key lights up while it is held.
Item {
    id: mock
    property bool fnKeyPressed: false
    property string dictationKey: "Right Ctrl"

    Column {
        anchors.centerIn: parent
        spacing: 0
        Rectangle {
            width: keys.width + 56
            height: keys.height + 56
            radius: 20
            color: Qt.rgba(1, 1, 1, 0.35)
            Column {
                id: keys
                anchors.centerIn: parent
                spacing: 10
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    Repeater { model: ["7", "8", "9", "0", "-"]; KeyCap { required property string modelData; label: modelData; width: 65; height: 65; fontSize: 16 } }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    Repeater { model: ["U", "I", "O", "P", "["]; KeyCap { required property string modelData; label: modelData; width: 65; height: 68 } }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    Repeater { model: ["J", "K", "L", ";"]; KeyCap { required property string modelData; label: modelData; width: 65; height: 68 } }
                    KeyCap { label: "return"; width: 95; height: 68; fontSize: 13 }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    Repeater { model: ["M", ",", "."]; KeyCap { required property string modelData; label: modelData; width: 65; height: 68 } }
                    KeyCap { label: "shift"; width: 165; height: 68; fontSize: 13 }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    KeyCap { label: "Alt"; width: 70; height: 75; fontSize: 16 }
                    KeyCap { label: "Menu"; width: 70; height: 75; fontSize: 16 }
                    KeyCap {
                        objectName: "dictationKeyCap"
                        label: mock.dictationKey
                        width: 130
                        height: 75
                        fontSize: 16
                        highlighted: mock.fnKeyPressed
                    }
                }
            }
        }
        // The pointer, tilted, resting on the keyboard.
        Shape {
            width: 50
            height: 50
            rotation: -15
            transform: Translate { x: 45; y: -35 }
            ShapePath {
                fillColor: Qt.rgba(0.2, 0.2, 0.25, 1)
                strokeColor: "white"
                strokeWidth: 2
                startX: 8; startY: 2
                PathLine { x: 8; y: 42 }
                PathLine { x: 18; y: 32 }
                PathLine { x: 25; y: 47 }
                PathLine { x: 32; y: 44 }
                PathLine { x: 25; y: 29 }
                PathLine { x: 39; y: 29 }
                PathLine { x: 8; y: 2 }
            }
        }
    }
}
