import QtQuick
import QtQuick.Templates as T
import Pellora

// A text field of several lines: wrapped text on a white rounded field with a hairline outline, and the
// focus ring. Tab and Shift+Tab move the focus on and back, as from every other control, so that the
// keyboard never stays caught in it. Where tab characters belong in the text (a snippet), keepsTabs lets
// Tab type one; Ctrl+Tab and Ctrl+Shift+Tab move the focus then, as in the desktop's text editors. A field
// of a look of its own (a dark panel's editor, scrolling inside a frame) puts the ring round that frame:
// focusRing.parent.
T.TextArea {
    id: area

    property real textSize: 13
    property bool keepsTabs: false
    readonly property alias focusRing: ring

    activeFocusOnTab: true
    padding: 8
    wrapMode: TextEdit.Wrap
    color: PelloraColor.ink
    selectionColor: PelloraColor.accentSoft
    selectedTextColor: PelloraColor.ink
    font.family: PelloraFont.systemFamily
    font.pointSize: PelloraFont.points(textSize)

    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
            return;
        const backwards = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier);
        if (area.keepsTabs && !backwards && !(event.modifiers & Qt.ControlModifier))
            return;  // the text editor types the tab
        event.accepted = true;
        const next = area.nextItemInFocusChain(!backwards);
        if (next && next !== area)
            next.forceActiveFocus(backwards ? Qt.BacktabFocusReason : Qt.TabFocusReason);
    }

    background: Rectangle {
        radius: 8
        color: PelloraColor.surface
        border.width: 1
        border.color: PelloraColor.hairline
    }

    PelloraFocusRing {
        id: ring
        control: area
        controlRadius: 8
    }
}
