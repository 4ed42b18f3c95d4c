import QtQuick

// An application tile in a grey circle; a white square stands in for a missing tile.
Item {
    id: chip
    required property var assets
    property string name
    width: 50
    height: 50
    Rectangle { anchors.fill: parent; radius: 25; color: Qt.rgba(0.93, 0.94, 0.97, 1) }
    Image {
        id: image
        anchors.centerIn: parent
        width: 34
        height: 34
        source: chip.assets.icon(chip.name)
        sourceSize: Qt.size(68, 68)
        visible: source != ""
    }
    Rectangle { anchors.centerIn: parent; width: 34; height: 34; radius: 9; color: "white"; visible: !image.visible }
}
