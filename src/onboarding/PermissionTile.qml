import QtQuick
import Pellora

// One permission: its symbol, what it is for, and Allow until it is granted.
Rectangle {
    id: tile
    property string icon
    property string title
    property string description: ""
    property string buttonText: "Allow"
    property bool isGranted: false
    signal requested()

    readonly property color blue: Qt.rgba(0, 0.48, 1, 1)
    readonly property color green: Qt.rgba(0.2, 0.78, 0.35, 1)

    width: parent ? parent.width : 408
    height: Math.max(row.implicitHeight, 34) + 24
    radius: 10
    color: isGranted ? Qt.rgba(0.2, 0.78, 0.35, 0.06) : "white"
    border.width: 1
    border.color: isGranted ? Qt.rgba(0.2, 0.78, 0.35, 0.2) : Qt.rgba(0.85, 0.85, 0.87, 1)

    Row {
        id: row
        x: 14
        y: 12
        width: tile.width - 28
        spacing: 12
        Rectangle {
            y: 1
            width: 34
            height: 34
            radius: 17
            color: tile.isGranted ? Qt.rgba(0.2, 0.78, 0.35, 0.15) : Qt.rgba(0.96, 0.96, 0.97, 1)
            PelloraSymbol {
                anchors.centerIn: parent
                name: tile.isGranted ? "checkmark" : tile.icon
                size: 14
                color: tile.isGranted ? tile.green : tile.blue
            }
        }
        Column {
            width: row.width - 34 - 6 - 60 - 3 * row.spacing
            spacing: 3
            Text {
                text: tile.title
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Qt.rgba(0.09, 0.09, 0.09, 1)
            }
            Text {
                visible: tile.description !== ""
                width: parent.width
                wrapMode: Text.WordWrap
                text: tile.description
                font.pixelSize: 11
                color: Qt.rgba(0.52, 0.52, 0.56, 1)
            }
        }
        Item { width: 6; height: 1 }
        Item {
            width: 60
            height: 34
            PelloraSymbol {
                visible: tile.isGranted
                anchors.right: parent.right
                y: 6
                name: "checkmark.circle.fill"
                size: 20
                color: tile.green
            }
            OnboardingButton {
                objectName: "allowButton"
                visible: !tile.isGranted
                y: 4
                width: 60
                height: 28
                radius: 7
                label: tile.buttonText
                fontSize: 11
                fontWeight: Font.DemiBold
                textColor: tile.blue
                color: Qt.rgba(0, 0.48, 1, 0.08)
                onClicked: tile.requested()
            }
        }
    }
}
