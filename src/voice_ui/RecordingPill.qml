import QtQuick
import QtQuick.Window

// The recording pill's panel: borderless, floating above other windows, never taking the keyboard.
Window {
    id: panel

    required property var viewModel

    title: "tevu"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.X11BypassWindowManagerHint
    color: "transparent"
    width: 48
    height: 6

    PillView {
        anchors.fill: parent
        viewModel: panel.viewModel
    }
}
