import QtQuick
import Pellora

// A button's tooltip in a window of its own above the button: the bubble's panel is exactly as high as the
// pill, so a tooltip drawn inside it would be cut off.
Window {
    id: tip

    property Item target
    property string text
    property bool shown: false

    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.X11BypassWindowManagerHint
    visible: shown && text !== "" && target !== null && target.Window.window !== null
             && target.Window.window.visible
    color: "#2b2b2b"
    width: label.implicitWidth + 12
    height: label.implicitHeight + 6
    // Read when the tooltip appears: the bubble does not move while it is shown.
    x: shown && target ? target.mapToGlobal(target.width / 2, 0).x - width / 2 : 0
    y: shown && target ? target.mapToGlobal(0, 0).y - height - 6 : 0

    Text {
        id: label
        anchors.centerIn: parent
        text: tip.text
        color: "white"
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(11)
    }
}
