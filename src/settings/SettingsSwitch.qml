import QtQuick
import QtQuick.Templates as T
import Pellora

// A small on/off switch without a label: the accent track when on, grey when off.
T.Switch {
    id: control

    implicitWidth: 32
    implicitHeight: 18
    padding: 0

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
}
