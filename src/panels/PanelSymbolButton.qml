import QtQuick
import Pellora

// A borderless button that shows one symbol, with an optional round or rounded fill behind it. Tab gives it
// the keyboard focus (a click does not), shown by the focus ring; Space or Return presses it then.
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
    PelloraPressArea {
        objectName: "pressArea"
        anchors.fill: parent
        enabled: button.enabled
        // A button without a fill gets a ring of slightly rounded corners round the area it answers in.
        radius: button.radius > 0 ? button.radius : 4
        Accessible.name: button.accessibleName
        onActivated: button.clicked()
    }
}
