import QtQuick

// The number badge of a step row.
Rectangle {
    property int number
    width: 24
    height: 24
    radius: 12
    color: Qt.rgba(0.94, 0.95, 0.97, 1)
    Text {
        anchors.centerIn: parent
        text: parent.number
        font.pixelSize: 12
        font.bold: true
        color: Qt.rgba(0, 0.48, 1, 1)
    }
}
