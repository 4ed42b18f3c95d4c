import QtQuick
import QtQuick.Layouts
import Pellora

// One word of the dictionary with its delete button (no confirmation).
Item {
    id: row

    required property string word
    signal remove()

    implicitHeight: content.implicitHeight + 18
    Layout.fillWidth: true

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: PelloraColor.canvas
        border.width: 1
        border.color: PelloraColor.hairline
    }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        Text {
            objectName: "word"
            text: row.word
            color: PelloraColor.ink
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(13)
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Item {
            objectName: "deleteButton"
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            PelloraSymbol {
                anchors.centerIn: parent
                name: "xmark"
                size: 10
                color: PelloraColor.inkMuted
            }
            PelloraPressArea {
                anchors.fill: parent
                radius: 4
                onActivated: row.remove()
            }
        }
    }
}
