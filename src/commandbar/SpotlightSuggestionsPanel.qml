import QtQuick

// The list's window: borderless, above other windows, and never given the keyboard, so that a click on a
// row leaves it with the bar. SpotlightWindow places it under the bar on every refresh.
Window {
    id: panel

    required property var viewModel

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.X11BypassWindowManagerHint
    color: "transparent"
    width: 680
    height: 60
    title: "tevu"

    SpotlightSuggestionsDropdown {
        objectName: "list"
        anchors.fill: parent
        viewModel: panel.viewModel
    }
}
