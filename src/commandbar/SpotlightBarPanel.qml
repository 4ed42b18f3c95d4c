import QtQuick

// The bar's window: borderless, above other windows, transparent around its rounded surface. It takes the
// keyboard when shown (SpotlightWindow); the field has the focus whenever the window is active.
Window {
    id: panel

    required property var viewModel

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    width: 680
    height: 54
    title: "tevu"

    onActiveChanged: if (active) content.focusField()

    SpotlightBarContainerView {
        id: content
        objectName: "bar"
        anchors.fill: parent
        viewModel: panel.viewModel
    }
}
