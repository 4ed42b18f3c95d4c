import QtQuick
import Pellora

// A plain button of the onboarding: a label (with an optional leading symbol) on a rounded fill.
Rectangle {
    id: button

    property string label
    property string symbol: ""
    property real symbolSize: 11
    property color textColor: "white"
    property real fontSize: 13
    property int fontWeight: Font.Medium
    property bool active: true
    signal clicked()

    radius: height / 2
    Accessible.role: Accessible.Button
    Accessible.name: label

    Row {
        anchors.centerIn: parent
        spacing: 6
        PelloraSymbol {
            visible: button.symbol !== ""
            name: button.symbol
            size: button.symbolSize
            color: button.textColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: button.label
            font.pixelSize: button.fontSize
            font.weight: button.fontWeight
            color: button.textColor
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.active
        cursorShape: button.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.clicked()
    }
}
