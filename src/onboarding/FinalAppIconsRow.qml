import QtQuick

// The applications tevu works in; a grey square keeps the place of a missing tile.
Row {
    id: row
    required property var assets
    property var iconNames: []
    spacing: 16
    Repeater {
        model: row.iconNames
        Item {
            required property string modelData
            width: 48
            height: 48
            Image {
                id: image
                anchors.fill: parent
                source: row.assets.icon(modelData)
                sourceSize: Qt.size(96, 96)
                visible: source != ""
            }
            Rectangle { anchors.fill: parent; visible: !image.visible; color: Qt.rgba(0.56, 0.56, 0.58, 0.2) }
        }
    }
}
