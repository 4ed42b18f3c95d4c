import QtQuick

// "Hold [key] key." with the dictation key drawn as a small dark key cap.
Row {
    id: step
    property int number
    property string key
    spacing: 10
    StepNumber { number: step.number }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text { text: "Hold"; font.pixelSize: 13; font.weight: Font.DemiBold; color: Qt.rgba(0.09, 0.09, 0.09, 1); anchors.verticalCenter: parent.verticalCenter }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: keyLabel.implicitWidth + 12
            height: keyLabel.implicitHeight + 6
            radius: 4
            color: Qt.rgba(0.25, 0.25, 0.28, 1)
            Text { id: keyLabel; anchors.centerIn: parent; text: step.key; font.pixelSize: 11; font.weight: Font.DemiBold; color: "white" }
        }
        Text { text: "key."; font.pixelSize: 13; color: Qt.rgba(0.09, 0.09, 0.09, 1); anchors.verticalCenter: parent.verticalCenter }
    }
}
