import QtQuick
import Pellora

// An IndicatorIcon: an application's icon (its corners rounded by voiceui::imageSource), or a mode symbol in its tint, centred in
// a square of `size` and scaled to fit `fit`.
Item {
    id: root

    // {image} or {symbol, description, pointSize, tint}; empty for nothing.
    property var icon: ({})
    property real size: 20
    property real fit: 20

    implicitWidth: size
    implicitHeight: size

    Image {
        id: picture
        anchors.centerIn: parent
        width: root.fit
        height: root.fit
        visible: !!root.icon.image
        source: root.icon.image ? root.icon.image : ""
        sourceSize: Qt.size(root.fit * 2, root.fit * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    PelloraSymbol {
        anchors.centerIn: parent
        visible: !root.icon.image && !!root.icon.symbol
        name: root.icon.symbol ? root.icon.symbol : ""
        size: root.icon.pointSize ? root.icon.pointSize : 16
        color: root.icon.tint ? root.icon.tint : "white"
        Accessible.role: Accessible.Graphic
        Accessible.name: root.icon.description ? root.icon.description : ""
    }
}
