import QtQuick

// The intro clip on black, once; its end (or its absence) brings the first page.
Rectangle {
    id: intro
    required property var viewModel
    color: "black"

    ClipFrame {
        anchors.fill: parent
        player: intro.viewModel.introClip
    }
}
