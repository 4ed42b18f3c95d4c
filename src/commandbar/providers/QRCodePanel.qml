import QtQuick
import QtQuick.Window
import Pellora

// A QR code made from the command bar, shown for half a minute: a small dark panel with the code and the
// first characters of its text. It floats above the other windows and never takes the keyboard.
Window {
    id: panel

    required property var viewModel

    title: "QR Code"
    flags: Qt.Tool | Qt.WindowTitleHint | Qt.WindowCloseButtonHint | Qt.WindowStaysOnTopHint
           | Qt.WindowDoesNotAcceptFocus
    width: 300
    height: 340
    minimumWidth: 300
    maximumWidth: 300
    minimumHeight: 340
    maximumHeight: 340
    color: Qt.rgba(0.11, 0.11, 0.12, 0.96)

    // The code on a white card, so that it reads on the dark panel.
    Rectangle {
        x: 22
        y: 34
        width: 256
        height: 256
        color: "white"

        Image {
            anchors.fill: parent
            source: panel.viewModel.imageSource
            fillMode: Image.PreserveAspectFit
            smooth: false
        }
    }

    Text {
        x: 10
        y: 305
        width: 280
        height: 20
        text: panel.viewModel.caption
        color: Qt.rgba(0.92, 0.92, 0.96, 0.6)
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(11)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideMiddle
    }
}
