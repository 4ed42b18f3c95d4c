import QtQuick

// The brand header: tevu's icon and name.
Row {
    property url icon
    spacing: 8
    height: 24
    Image {
        visible: parent.icon != ""
        width: 24
        height: 24
        source: parent.icon
        sourceSize: Qt.size(48, 48)
        fillMode: Image.PreserveAspectFit
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        text: "tevu"
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: Qt.rgba(0.13, 0.13, 0.13, 1)
        anchors.verticalCenter: parent.verticalCenter
    }
}
