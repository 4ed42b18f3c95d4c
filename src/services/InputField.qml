import QtQuick
import QtQuick.Controls

// A rounded input box with a symbol on the left, for the sign-in form.
Item {
    id: field

    property string fieldName
    property string placeholder
    property url icon
    property bool secure: false
    property string text
    property color fill
    property color textColor
    property color placeholderColor
    signal edited(string value)

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: field.fill
    }
    Image {
        x: 12; y: (field.height - 16) / 2; width: 16; height: 16
        source: field.icon
        sourceSize: Qt.size(32, 32)
        fillMode: Image.PreserveAspectFit
        opacity: 0.6
    }
    TextField {
        objectName: field.fieldName
        x: 36; y: (field.height - 20) / 2 - 4; width: field.width - 48; height: 28
        focus: field.focus
        placeholderText: field.placeholder
        placeholderTextColor: field.placeholderColor
        echoMode: field.secure ? TextInput.Password : TextInput.Normal
        font.pixelSize: 13
        color: field.textColor
        background: null
        leftPadding: 0
        rightPadding: 0
        text: field.text
        onTextEdited: field.edited(text)
        inputMethodHints: field.secure ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText : Qt.ImhEmailCharacters
    }
}
