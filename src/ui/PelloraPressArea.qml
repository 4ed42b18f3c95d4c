import QtQuick
import Pellora

// Makes a view of its own a control. Laid over the view, it reports activated() for a click, and for Space
// or Return while it has the keyboard focus, which Tab gives it (a click does not, so that a later key
// never acts on what was only clicked); the focus shows as the kit's focus ring around it.
MouseArea {
    id: area

    // The corner radius of the view, for the ring.
    property real radius: 0
    // A view that shows its focus itself (an option of a menu, highlighted) goes without the ring.
    property bool ringShown: true
    signal activated()

    cursorShape: Qt.PointingHandCursor
    // A mouse area's `enabled` is its own (the item stays enabled): one that is off is no stop for Tab either.
    activeFocusOnTab: enabled
    onEnabledChanged: if (!enabled && activeFocus) focus = false
    Accessible.role: Accessible.Button
    Accessible.focusable: true
    Accessible.onPressAction: area.activated()

    onClicked: area.activated()
    Keys.onPressed: event => {
        const plain = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier;
        const activates = event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter;
        if (plain && activates && !event.isAutoRepeat && area.enabled) {
            event.accepted = true;
            area.activated();
        }
    }

    PelloraFocusRing {
        controlRadius: area.radius
        shown: area.activeFocus && area.ringShown
    }
}
