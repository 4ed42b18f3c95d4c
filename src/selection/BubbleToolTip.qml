import QtQuick
import Pellora

// A button's tooltip in a window of its own above the button: the bubble's panel is exactly as high as the
// pill, so a tooltip drawn inside it would be cut off.
Window {
    id: tip

    property Item target
    property string text
    property bool shown: false

    // Over its button, while the bubble is on screen.
    readonly property bool wanted: shown && text !== "" && target !== null && target.Window.window !== null
                                   && target.Window.window.visible

    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.X11BypassWindowManagerHint
    color: "#2b2b2b"
    width: label.implicitWidth + 12
    height: label.implicitHeight + 6

    // Shown and hidden by hand, not through a binding of `visible`: Qt Quick holds such a change back while
    // the window's transient parent (the bubble's panel) is hidden, so a tooltip whose bubble went first (a
    // click on its button) would stay on screen for good.
    onWantedChanged: {
        if (!wanted) {
            hide();
            return;
        }
        // Placed as it appears: the bubble does not move while it is shown.
        x = target.mapToGlobal(target.width / 2, 0).x - width / 2;
        y = target.mapToGlobal(0, 0).y - height - 6;
        show();
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: tip.text
        color: "white"
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(11)
    }
}
