import QtQuick
import Tevu.Settings

// The snippet editor's window ("Snippet Editor"), fixed at the form's 540 × 560; its flags, place and parent
// are set by SnippetEditorWindowController.
Window {
    id: root

    required property var viewModel

    width: 540
    height: 560
    minimumWidth: 540
    maximumWidth: 540
    minimumHeight: 560
    maximumHeight: 560
    title: "Snippet Editor"
    color: "white"

    SnippetEditorView {
        objectName: "snippetEditor"
        anchors.fill: parent
        viewModel: root.viewModel
    }
}
