import QtQuick
import Pellora

// An engine's icon: its site icon once the cache has one (rounded, size × size), else its symbol at 0.7 ×
// size in dark grey; a symbol this desktop has no picture for shows the globe.
Item {
    id: icon

    required property string symbol
    // The site icon, or empty.
    required property string source
    property real size: 15

    implicitWidth: size
    implicitHeight: size

    Image {
        id: site
        objectName: "siteIcon"
        anchors.fill: parent
        visible: icon.source !== ""
        source: icon.source
        sourceSize: Qt.size(icon.size * 2, icon.size * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        layer.enabled: false
    }
    PelloraSymbol {
        objectName: "fallbackSymbol"
        anchors.centerIn: parent
        visible: icon.source === ""
        name: PelloraSymbols.source(icon.symbol).toString() !== "" ? icon.symbol : "globe"
        size: icon.size * 0.7
        color: PelloraColor.inkSecondary
    }
}
