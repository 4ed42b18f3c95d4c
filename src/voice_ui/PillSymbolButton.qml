import QtQuick
import Pellora

// A borderless image button of the pill: a symbol in one tint, with its accessible name.
Item {
    id: button

    required property string symbol
    required property string accessibleName
    property color tint: Qt.rgba(1, 1, 1, 0.6)
    property real symbolSize: width

    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: button.clicked()

    PelloraSymbol {
        anchors.centerIn: parent
        name: button.symbol
        size: button.symbolSize
        color: button.tint
    }

    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
