import QtQuick
import Pellora

// The answer panel: the view, and above its middle band the area where the rendered answer is laid (its
// web view is placed there by AssistantWindow). Never takes the keyboard when shown; Escape works here too
// once the user has clicked into it.
Window {
    id: panel

    required property var viewModel
    required property var view
    required property var panelController
    // Set by AssistantWindow while its answer view cannot show anything (no web engine, or its renderer ended).
    property bool answerUnavailable: false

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

        Text {
            objectName: "answerUnavailable"
            visible: panel.answerUnavailable && panel.viewModel.response !== ""
            z: 1
            x: 16
            y: 12
            width: parent.width - 32
            text: "The answer cannot be shown: the web engine is not working (tevu's log says why)."
            color: content.faintText
            wrapMode: Text.Wrap
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(13)
        }
    }

    Shortcut {
        sequence: "Escape"
        onActivated: panel.panelController.escapePressed()
    }
}
