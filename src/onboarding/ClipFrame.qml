import QtQuick

// The frames of a clip (ClipPlayer) filling the item, cropped rather than letterboxed.
Item {
    id: frame
    property var player: null
    clip: true

    Image {
        anchors.fill: parent
        source: frame.player ? frame.player.frameSource : ""
        fillMode: Image.PreserveAspectCrop
        cache: false
        asynchronous: false
        smooth: true
    }
}
