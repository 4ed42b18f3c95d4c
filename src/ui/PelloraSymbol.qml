import QtQuick
import QtQuick.Controls.impl
import Pellora

// A system symbol image by the product's name ("waveform", "trash"), in any colour, size points high.
Item {
    id: symbol

    required property string name
    property real size: 16
    property color color: PelloraColor.ink

    implicitWidth: size
    implicitHeight: size

    IconImage {
        anchors.fill: parent
        source: PelloraSymbols.source(symbol.name)
        sourceSize: Qt.size(symbol.size, symbol.size)
        color: symbol.color
        fillMode: Image.PreserveAspectFit
    }
}
