import QtQuick
import Pellora

// The Ask button: the application's own mark, no hover circle. Dark appearance: the monochrome mark in
// white; light: the application's icon, or the sparkles symbol when it has none.
Item {
    id: button

    property string label
    property bool dark: false
    property color iconColor
    property url appIconSource
    signal tapped()

    width: 28
    height: 28

    Image {
        visible: button.dark
        anchors.fill: parent
        source: "images/menu_icon.svg"
        sourceSize: Qt.size(56, 56)
        smooth: true
        mipmap: true
    }
    // Its corners come rounded from the image provider.
    Image {
        objectName: "appIcon"
        visible: !button.dark && button.appIconSource.toString() !== ""
        anchors.fill: parent
        source: button.appIconSource
        sourceSize: Qt.size(56, 56)
        smooth: true
        mipmap: true
    }
    PelloraSymbol {
        visible: !button.dark && button.appIconSource.toString() === ""
        anchors.centerIn: parent
        name: "sparkles"
        size: 13
        color: button.iconColor
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.tapped()
    }
    BubbleToolTip {
        target: button
        text: button.label
        shown: pointer.containsMouse
    }
}
