import QtQuick
import QtQuick.Window

// The no-audio notice's panel: the card at its own size, floating, never taking the keyboard.
Window {
    id: panel

    required property var viewModel

    title: "tevu"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.X11BypassWindowManagerHint
    color: "transparent"
    width: card.implicitWidth
    height: card.implicitHeight

    NoAudioNoticeView {
        id: card
        anchors.fill: parent
        viewModel: panel.viewModel
    }
}
