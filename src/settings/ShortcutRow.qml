import QtQuick
import QtQuick.Layouts
import Pellora

// One configurable action: its symbol, title and description, and the shortcut pill, which a click turns
// into "Press keys…" (dark) until the keys come or it is clicked again. What went wrong with the keys
// pressed for it (a chord another program holds, say) takes the description's place, in red.
Item {
    id: row

    required property string symbol
    required property string title
    required property string description
    required property string chord
    required property bool isRecording
    required property string message
    required property bool isLast
    signal pillClicked()

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 24 + (isLast ? 0 : 1)

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
        spacing: 14

        Item {
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            PelloraSymbol {
                anchors.centerIn: parent
                name: row.symbol
                size: 13
                color: PelloraColor.inkSecondary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                text: row.title
                color: PelloraColor.ink
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(13)
                font.weight: Font.Medium
            }
            Text {
                objectName: "rowDescription"
                Layout.fillWidth: true
                text: row.message !== "" ? row.message : row.description
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.message !== "" ? PelloraColor.danger : PelloraColor.inkMuted
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(11)
            }
        }
        Rectangle {
            objectName: "shortcutPill"
            implicitWidth: pillText.implicitWidth + 20
            implicitHeight: pillText.implicitHeight + 10
            radius: 6
            color: row.isRecording ? PelloraColor.ink : PelloraColor.surface
            border.width: 1
            border.color: PelloraColor.hairline
            Text {
                id: pillText
                objectName: "pillText"
                anchors.centerIn: parent
                text: row.isRecording ? "Press keys\u2026" : row.chord
                color: row.isRecording ? "white" : PelloraColor.ink
                font.family: PelloraFont.monospacedFamily
                font.pointSize: PelloraFont.points(11.5)
                font.weight: Font.Medium
            }
            PelloraPressArea {
                anchors.fill: parent
                radius: 6
                onActivated: row.pillClicked()
            }
        }
    }

    PelloraDivider {
        objectName: "divider"
        visible: !row.isLast
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
