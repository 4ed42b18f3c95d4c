import QtQuick

// The left column of the two-column pages: 480 wide, white fading to a cool white, content inset 36.
Rectangle {
    default property alias content: inner.data
    width: 480
    gradient: Gradient {
        GradientStop { position: 0; color: "white" }
        GradientStop { position: 1; color: Qt.rgba(0.99, 0.99, 1.0, 1) }
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.leftMargin: 36
        anchors.rightMargin: 36
    }
}
