import QtQuick
import QtQuick.Controls
import Pellora

// A rounded input box with a symbol on the left, for the sign-in form.
FocusScope {
    id: field

    property string fieldName
    property string placeholder
    property string symbol
    property color symbolColor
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
    PelloraSymbol {
        x: 12 + 2; y: (field.height - 12) / 2
        name: field.symbol
        size: 12
        color: field.symbolColor
    }
    TextField {
        objectName: field.fieldName
        x: 36; y: (field.height - 20) / 2 - 4; width: field.width - 48; height: 28
        focus: true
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
    }
}
