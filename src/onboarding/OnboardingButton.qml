import QtQuick
import Pellora

// A plain button of the onboarding: a label (with an optional leading symbol) on a rounded fill; Tab focuses
// it, Space or Return presses it.
Rectangle {
    id: button

    property string label
    property string symbol: ""
    property real symbolSize: 11
    property color textColor: "white"
    property real fontSize: 13
    property int fontWeight: Font.Medium
    property bool active: true
    // The page's default button (Continue, Next, Get Started): Return presses it while no other control
    // has the keyboard focus.
    property bool isDefault: false
    signal clicked()
    // The part that takes the keyboard focus.
    readonly property Item control: pressArea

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
    PelloraPressArea {
        id: pressArea
        anchors.fill: parent
        radius: button.radius
        enabled: button.active
        onActivated: button.clicked()
    }
}
