import QtQuick

// The bubble's six colours for the light or the dark appearance.
QtObject {
    property bool dark: false

    readonly property color backgroundColor: dark ? "black" : "white"
    readonly property color iconColor: dark ? Qt.rgba(1, 1, 1, 0.6) : Qt.rgba(0, 0, 0, 0.55)
    readonly property color hoverColor: dark ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(0, 0, 0, 0.12)
    readonly property color idleColor: dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.06)
    readonly property color separatorColor: dark ? Qt.rgba(1, 1, 1, 0.15) : Qt.rgba(0, 0, 0, 0.1)
    readonly property color xReplyColor: dark ? Qt.rgba(1, 1, 1, 0.7) : Qt.rgba(0, 0, 0, 0.7)
}
