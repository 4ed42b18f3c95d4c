import QtQuick
import QtQuick.Window
import Pellora

// A short confirmation near the bottom of the screen ("✓ Copied", "Added to dictionary"): a dark rounded
// card with white text. It never takes the keyboard and goes by itself.
Window {
    id: panel

    required property var viewModel

    title: "tevu"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.X11BypassWindowManagerHint
    color: "transparent"
    width: viewModel.width
    height: 40

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(0.12, 0.12, 0.13, 0.92)

        Text {
            anchors.fill: parent
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: panel.viewModel.text
            color: "white"
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(13)
            font.weight: Font.Medium
        }
    }
}
