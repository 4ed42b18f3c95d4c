import QtQuick

// A numbered step: a bold lead-in followed by the rest of the sentence.
Row {
    id: step
    property int number
    property string bold
    property string trailing
    spacing: 10
    StepNumber { number: step.number }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.StyledText
        font.pixelSize: 13
        color: Qt.rgba(0.09, 0.09, 0.09, 1)
        maximumLineCount: 1
        elide: Text.ElideRight
        width: Math.min(implicitWidth, 408 - 34)
        text: "<b>" + step.bold + "</b>" + step.trailing
    }
}
