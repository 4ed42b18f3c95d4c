import QtQuick
import Tevu.Settings

// The snippet editor's window ("Snippet Editor"), 540 × 560 unless the screen is smaller; its flags, size,
// place and parent are set by SnippetEditorWindowController.
Window {
    id: root

    required property var viewModel

    width: 540
    height: 560
    title: "Snippet Editor"
    color: "white"

    SnippetEditorView {
        objectName: "snippetEditor"
        anchors.fill: parent
        viewModel: root.viewModel
    }
}
