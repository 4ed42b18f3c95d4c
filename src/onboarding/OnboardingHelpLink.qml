import QtQuick
import Pellora

// "Need help? <link> ↗" in blue, as one button.
Item {
    id: link
    property string lead: "Need help?"
    property string label
    signal clicked()
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Row {
        id: row
        spacing: 3
        Text { text: link.lead; font.pixelSize: 11; color: Qt.rgba(0, 0.48, 1, 1); anchors.verticalCenter: parent.verticalCenter }
        Text { text: link.label; font.pixelSize: 11; font.weight: Font.Medium; color: Qt.rgba(0, 0.48, 1, 1); anchors.verticalCenter: parent.verticalCenter }
        PelloraSymbol { name: "arrow.up.forward"; size: 9; color: Qt.rgba(0, 0.48, 1, 1); anchors.verticalCenter: parent.verticalCenter }
    }
    PelloraPressArea {
        anchors.fill: parent
        anchors.margins: -4
        radius: 4
        onActivated: link.clicked()
    }
}
