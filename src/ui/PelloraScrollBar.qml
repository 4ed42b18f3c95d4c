import QtQuick
import QtQuick.Templates as T
import Pellora

// A thin scroll indicator that thickens under the pointer; shown while the content overflows.
T.ScrollBar {
    id: bar

    implicitWidth: 10
    implicitHeight: 10
    padding: 2
    minimumSize: 0.1
    visible: size < 1.0
    policy: T.ScrollBar.AsNeeded

    contentItem: Rectangle {
        implicitWidth: bar.hovered || bar.pressed ? 6 : 4
        implicitHeight: implicitWidth
        radius: width / 2
        color: Qt.rgba(PelloraColor.ink.r, PelloraColor.ink.g, PelloraColor.ink.b, bar.pressed ? 0.45 : 0.25)
        opacity: bar.active || bar.hovered ? 1 : 0.6
    }
}
