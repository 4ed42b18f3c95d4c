import QtQuick
import Pellora

// The application's icon in a rounded square, or, when the application has none, a pale blue square with
// sparkles.
Item {
    id: icon

    required property real size
    // The rounded icon's address; empty when the application has no icon.
    required property url source

    implicitWidth: size
    implicitHeight: size

    Image {
        visible: icon.source.toString() !== ""
        anchors.fill: parent
        source: icon.source
        sourceSize: Qt.size(icon.size * Screen.devicePixelRatio, icon.size * Screen.devicePixelRatio)
        smooth: true
    }
    Rectangle {
        objectName: "placeholder"
        visible: icon.source.toString() === ""
        anchors.fill: parent
        radius: icon.size * 0.22
        color: Qt.rgba(PelloraColor.accent.r, PelloraColor.accent.g, PelloraColor.accent.b, 0.15)
        PelloraSymbol {
            anchors.centerIn: parent
            name: "sparkles"
            size: icon.size * 0.5
            color: PelloraColor.accent
        }
    }
}
