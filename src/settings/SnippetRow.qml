import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// One snippet in the Spotlight tab: a hairline, then its keyword chip, name and a one-line preview, with
// pencil and trash. A double click anywhere on the row edits it too.
ColumnLayout {
    id: row

    required property string keyword
    required property string name
    required property string preview
    signal edit()
    signal remove()

    spacing: 0
    Layout.fillWidth: true

    PelloraDivider {}
    Item {
        Layout.fillWidth: true
        implicitHeight: content.implicitHeight + 20

        TapHandler {
            onDoubleTapped: row.edit()
        }
        RowLayout {
            id: content
            x: 16
            y: 10
            width: parent.width - 32
            spacing: 12
            Rectangle {
                radius: 5
                color: PelloraColor.accentSoft
                implicitWidth: keywordText.implicitWidth + 16
                implicitHeight: keywordText.implicitHeight + 6
                Text {
                    id: keywordText
                    objectName: "keyword"
                    anchors.centerIn: parent
                    text: row.keyword
                    color: PelloraColor.accentStrong
                    font.family: PelloraFont.monospacedFamily
                    font.pointSize: PelloraFont.points(12)
                    font.weight: Font.Medium
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    objectName: "name"
                    Layout.fillWidth: true
                    text: row.name
                    color: PelloraColor.ink
                    elide: Text.ElideRight
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12.5)
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "preview"
                    Layout.fillWidth: true
                    text: row.preview
                    color: PelloraColor.inkMuted
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(11)
                }
            }
            SymbolButton {
                objectName: "editButton"
                symbol: "pencil"
                onClicked: row.edit()
            }
            SymbolButton {
                objectName: "deleteButton"
                symbol: "trash"
                tint: Qt.rgba(PelloraColor.danger.r, PelloraColor.danger.g, PelloraColor.danger.b, 0.8)
                onClicked: row.remove()
            }
        }
    }
}
