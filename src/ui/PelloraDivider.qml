import QtQuick
import QtQuick.Layouts
import Pellora

// A 1-point hairline as wide as the space offered.
Rectangle {
    implicitHeight: 1
    color: PelloraColor.hairline
    Layout.fillWidth: true
}
