import QtQuick
import QtQuick.Templates as T
import Pellora

// A small on/off switch without a label: the accent track when on, grey when off. Tab gives it the keyboard
// focus (a click does not), shown by the focus ring; Space or Return flips it then.
T.Switch {
    id: control

    implicitWidth: 32
    implicitHeight: 18
    padding: 0
    focusPolicy: Qt.TabFocus

    function flip(event) {
        if (event.isAutoRepeat)
            return;
        control.toggle();
        control.toggled();
    }
    Keys.onReturnPressed: event => control.flip(event)
    Keys.onEnterPressed: event => control.flip(event)

    indicator: Rectangle {
        implicitWidth: 32
        implicitHeight: 18
        radius: 9
        color: control.checked ? PelloraColor.accent : "#D1D5DB"
        Behavior on color { ColorAnimation { duration: 120 } }
        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: 14
            height: 14
            radius: 7
            color: "white"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
    contentItem: Item {}

    PelloraFocusRing {
        controlRadius: 9
    }
}
