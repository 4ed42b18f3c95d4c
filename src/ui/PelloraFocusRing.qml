import QtQuick
import Pellora

// The keyboard focus ring: an accent outline just outside the control it is put in, following the
// control's corners, shown while that control has the keyboard focus. Every control carries one, so that
// the key a user presses never acts on a control that does not show it.
Rectangle {
    id: ring
    objectName: "focusRing"

    // The corner radius of the control's own shape; the ring's corners follow it at its distance.
    property real controlRadius: 0
    property bool shown: parent ? parent.activeFocus : false

    readonly property real thickness: 3

    anchors.fill: parent
    anchors.margins: -thickness
    radius: controlRadius > 0 ? controlRadius + thickness : 0
    color: "transparent"
    border.width: thickness
    border.color: Qt.rgba(PelloraColor.accent.r, PelloraColor.accent.g, PelloraColor.accent.b, 0.6)
    visible: shown
    z: 1000
}
