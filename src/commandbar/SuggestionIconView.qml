import QtQuick
import Pellora

// A row's icon: its own picture (an application's, a file type's, a site's) at 20 × 20, else its symbol,
// in the accent colour on the highlighted row and in the secondary label colour on the others.
Item {
    id: icon

    required property string image
    required property string symbol
    required property bool isSelected
    required property bool dark

    implicitWidth: 24
    implicitHeight: 24

    Image {
        anchors.centerIn: parent
        width: 20
        height: 20
        visible: icon.image !== ""
        source: icon.image
        sourceSize: Qt.size(40, 40)
        fillMode: Image.PreserveAspectFit
        smooth: true
        asynchronous: false
    }
    PelloraSymbol {
        anchors.centerIn: parent
        visible: icon.image === ""
        name: icon.symbol
        size: 14
        color: icon.isSelected ? PelloraColor.accent
                               : (icon.dark ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5))
    }
}
