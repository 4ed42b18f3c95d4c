import QtQuick
import Pellora

// One clip of the command bar, looping; a missing clip leaves a quiet panel with the clip's symbol.
Rectangle {
    id: frame
    property var player: null
    property string symbol
    radius: 12
    color: Qt.rgba(0.93, 0.94, 0.97, 1)
    clip: true

    PelloraSymbol {
        anchors.centerIn: parent
        visible: !frame.player
        name: frame.symbol
        size: 56
        color: Qt.rgba(0.78, 0.8, 0.86, 1)
    }
    ClipFrame {
        anchors.fill: parent
        visible: frame.player !== null
        player: frame.player
    }
}
