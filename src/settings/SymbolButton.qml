import QtQuick
import QtQuick.Templates as T
import Pellora

// A plain button that is only a symbol (a row's pencil or trash); Tab focuses it, Space or Return presses it.
T.AbstractButton {
    id: button

    required property string symbol
    property real size: 11
    property color tint: PelloraColor.inkMuted

    implicitWidth: size + 8
    implicitHeight: size + 8
    focusPolicy: Qt.TabFocus
    hoverEnabled: false
    opacity: down ? 0.6 : 1

    contentItem: Item {
        PelloraSymbol {
            anchors.centerIn: parent
            name: button.symbol
            size: button.size
            color: button.tint
        }
    }
    background: Item {}

    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) button.clicked() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) button.clicked() }

    PelloraFocusRing {
        controlRadius: 4
    }
}
