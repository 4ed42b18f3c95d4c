import QtQuick
import Pellora

// A round bubble button: a circle that darkens (light) or lightens (dark) under the pointer, with a symbol
// or a short text on it, and its label as tooltip.
Item {
    id: button

    property string icon
    property string label
    property var theme
    // Drawn instead of the symbol when set (the reply button's 𝕏).
    property string customText
    readonly property bool isHovered: pointer.containsMouse
    signal tapped()

    width: 28
    height: 28

    Rectangle {
        objectName: "circle"
        anchors.fill: parent
        radius: width / 2
        color: button.isHovered ? button.theme.hoverColor : button.theme.idleColor
    }
    Text {
        visible: button.customText !== ""
        anchors.centerIn: parent
        text: button.customText
        color: button.theme.xReplyColor
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(12)
        font.bold: true
    }
    PelloraSymbol {
        visible: button.customText === "" && button.icon !== ""
        anchors.centerIn: parent
        name: button.icon
        size: 13
        color: button.theme.iconColor
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.tapped()
    }
    BubbleToolTip {
        target: button
        text: button.label
        shown: button.isHovered
    }
}
