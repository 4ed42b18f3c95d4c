import QtQuick
import Pellora

// A help text shown under its parent while the pointer rests on it (shown is bound by the parent, usually
// to a MouseArea's containsMouse); it appears after `delay` ms.
Item {
    id: tip

    required property string text
    property bool shown: false
    property int delay: 600

    anchors.top: parent ? parent.bottom : undefined
    anchors.topMargin: 4
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: label.implicitWidth + 16
    height: label.implicitHeight + 10
    z: 1000
    visible: opacity > 0
    opacity: 0

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: PelloraColor.ink
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: tip.text
        color: PelloraColor.surface
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(11)
    }

    Timer {
        id: wait
        interval: tip.delay
        onTriggered: tip.opacity = 1
    }
    onShownChanged: {
        if (shown && text.length > 0) {
            wait.restart();
        } else {
            wait.stop();
            opacity = 0;
        }
    }
}
