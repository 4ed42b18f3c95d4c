import QtQuick

// A numbered step: a bold lead-in followed by the rest of the sentence, wrapped onto a second line rather
// than cut when the column is too narrow for it.
Row {
    id: step
    property int number
    property string bold
    property string trailing
    spacing: 10
    StepNumber { id: badge; number: step.number }
    Text {
        objectName: "stepText"
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.StyledText
        font.pixelSize: 13
        color: Qt.rgba(0.09, 0.09, 0.09, 1)
        wrapMode: Text.Wrap
        width: Math.min(implicitWidth, (step.parent ? step.parent.width : 408) - badge.width - step.spacing)
        text: "<b>" + step.bold + "</b>" + step.trailing
    }
}
