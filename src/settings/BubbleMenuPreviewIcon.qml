import QtQuick
import Pellora
import Tevu.Settings

// One action of the bubble preview: a faint white circle with the action's symbol, or tevu's mark for
// the action drawn with the application's icon; the label as its tooltip.
Item {
    id: icon

    required property string symbol
    required property string label
    required property bool useAppIcon

    implicitWidth: 36
    implicitHeight: 30

    Rectangle {
        x: 3
        width: 30
        height: 30
        radius: 15
        color: Qt.rgba(1, 1, 1, 0.1)
        Image {
            visible: icon.useAppIcon
            anchors.centerIn: parent
            width: 28
            height: 28
            source: icon.useAppIcon ? "qrc:/qt/qml/Tevu/Selection/images/menu_icon.svg" : ""
            sourceSize: Qt.size(56, 56)
            smooth: true
            mipmap: true
        }
        PelloraSymbol {
            visible: !icon.useAppIcon
            anchors.centerIn: parent
            name: icon.symbol
            size: 12
            width: 14
            height: 14
            color: Qt.rgba(1, 1, 1, 0.8)
        }
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }
    PelloraToolTip {
        text: icon.label
        shown: pointer.containsMouse
    }
}
