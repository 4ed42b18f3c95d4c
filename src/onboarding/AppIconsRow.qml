import QtQuick

// A row of neutral application tiles; a name without an image takes no room.
Row {
    id: row
    required property var assets
    property var iconNames: []
    property real iconSize: 48
    spacing: 16
    leftPadding: 30
    rightPadding: 30
    Repeater {
        model: row.iconNames
        Image {
            required property string modelData
            source: row.assets.icon(modelData)
            visible: source != ""
            width: row.iconSize
            height: row.iconSize
            sourceSize: Qt.size(row.iconSize * 2, row.iconSize * 2)
            fillMode: Image.PreserveAspectFit
        }
    }
}
