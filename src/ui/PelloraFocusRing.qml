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
    // Whose focus the ring shows: the item it is put in, or a field that scrolls inside it (the ring then
    // goes round the field's frame, which does not clip it).
    property Item control: parent
    // A text field whose look goes without a ring (the caret shows where typing goes) wears it only while
    // Tab or Shift+Tab brought the focus there: a click, or the window opening in it, leaves its look alone.
    // The field says how the focus came (focusReason: the kit's fields, T.TextField, T.TextArea).
    property bool onlyFromKeyboard: false
    property bool shown: control ? control.activeFocus && (!onlyFromKeyboard || reachedByKeyboard) : false

    readonly property real thickness: 3
    readonly property bool reachedByKeyboard: control !== null && control.focusReason !== undefined
                                              && (control.focusReason === Qt.TabFocusReason
                                                  || control.focusReason === Qt.BacktabFocusReason)

    anchors.fill: parent
    anchors.margins: -thickness
    radius: controlRadius > 0 ? controlRadius + thickness : 0
    color: "transparent"
    border.width: thickness
    border.color: Qt.rgba(PelloraColor.accent.r, PelloraColor.accent.g, PelloraColor.accent.b, 0.6)
    visible: shown
    z: 1000
}
