import QtQuick
import QtQuick.Window
import Pellora

// A QR code made from the command bar, shown for half a minute: a small dark panel with the code and the
// first characters of its text. It floats above the other windows and never takes the keyboard. On a
// screen too small for it the panel is smaller, and so is the code, which stays whole.
Window {
    id: panel

    required property var viewModel

    title: "QR Code"
    flags: Qt.Tool | Qt.WindowTitleHint | Qt.WindowCloseButtonHint | Qt.WindowStaysOnTopHint
           | Qt.WindowDoesNotAcceptFocus
    width: 300
    height: 340
    minimumWidth: 120
    maximumWidth: 300
    minimumHeight: 140
    maximumHeight: 340
    color: Qt.rgba(0.11, 0.11, 0.12, 0.96)

    // The code on a white card, so that it reads on the dark panel.
    Rectangle {
        objectName: "code"
        readonly property real side: Math.max(0, Math.min(256, panel.width - 44, panel.height - 84))
        x: (panel.width - side) / 2
        y: panel.height - 50 - side
        width: side
        height: side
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
        y: panel.height - 35
        width: panel.width - 20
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
