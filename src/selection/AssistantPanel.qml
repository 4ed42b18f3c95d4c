import QtQuick

// The answer panel: the view, and above its middle band the area where the rendered answer is laid (its
// web view is placed there by AssistantWindow). Never takes the keyboard when shown; Escape works here too
// once the user has clicked into it.
Window {
    id: panel

    required property var viewModel
    required property var view
    required property var panelController

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    width: 650
    height: 400

    AssistantView {
        id: content
        anchors.fill: parent
        viewModel: panel.viewModel
        view: panel.view
    }

    Item {
        objectName: "rendererArea"
        anchors.fill: parent
        anchors.topMargin: 40
        anchors.bottomMargin: 46
        clip: true
    }

    Shortcut {
        sequence: "Escape"
        onActivated: panel.panelController.escapePressed()
    }
}
