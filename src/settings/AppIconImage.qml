import QtQuick
import Pellora
import Tevu.Settings

// The application's icon in a rounded square, or, when the application has none, a pale blue square with
// sparkles.
Item {
    id: icon

    required property real size

    implicitWidth: size
    implicitHeight: size

    SettingsPicture {
        id: picture
        anchors.fill: parent
        kind: "appIcon"
        visible: available
    }
    Rectangle {
        objectName: "placeholder"
        visible: !picture.available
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
