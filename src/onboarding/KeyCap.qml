import QtQuick

// One key of the keyboard picture; the lit key turns blue with a larger label.
Rectangle {
    id: key
    property string label
    property real fontSize: 18
    property bool highlighted: false

    radius: 12
    gradient: Gradient {
        orientation: Gradient.Vertical
        GradientStop { position: 0; color: key.highlighted ? Qt.rgba(0, 0.48, 1, 0.2) : Qt.rgba(1, 1, 1, 0.95) }
        GradientStop { position: 1; color: key.highlighted ? Qt.rgba(0.35, 0.34, 0.84, 0.2) : Qt.rgba(1, 1, 1, 0.95) }
    }
    border.width: highlighted ? 2 : 1.5
    border.color: highlighted ? Qt.rgba(0, 0.48, 1, 0.6) : Qt.rgba(1, 1, 1, 0.7)

    Text {
        anchors.centerIn: parent
        width: parent.width - 8
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: key.label
        font.pixelSize: key.highlighted ? key.fontSize * 1.2 : key.fontSize
        font.weight: key.highlighted ? Font.DemiBold : Font.Medium
        color: key.highlighted ? Qt.rgba(0, 0.48, 1, 1) : Qt.rgba(0.25, 0.25, 0.28, 1)
    }
}
