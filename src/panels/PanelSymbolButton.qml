import QtQuick
import Pellora

// A borderless button that shows one symbol, with an optional round or rounded fill behind it.
Item {
    id: button

    property string symbol
    property real symbolSize: 12
    property color symbolColor: "gray"
    property color fill: "transparent"
    property real radius: 0
    property string accessibleName
    property bool enabled: true
    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: button.fill
    }
    PelloraSymbol {
        anchors.centerIn: parent
        name: button.symbol
        size: button.symbolSize
        color: button.symbolColor
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
