import QtQuick
import QtQuick.Layouts
import Pellora

// One learned correction: the word as heard, struck through, an arrow, the word wanted, how often the
// correction was seen, and its delete button.
Item {
    id: row

    required property string misheardAs
    required property string term
    required property string countText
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
        spacing: 8
        Text {
            objectName: "misheardAs"
            text: row.misheardAs
            color: PelloraColor.inkMuted
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(13)
            font.strikeout: true
        }
        PelloraSymbol {
            name: "arrow.right"
            size: 9
            color: Qt.rgba(PelloraColor.inkMuted.r, PelloraColor.inkMuted.g, PelloraColor.inkMuted.b, 0.7)
        }
        Text {
            objectName: "term"
            text: row.term
            color: PelloraColor.ink
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(13)
            font.weight: Font.Medium
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Text {
            objectName: "count"
            text: row.countText
            color: PelloraColor.inkMuted
            font.family: PelloraFont.monospacedFamily
            font.pointSize: PelloraFont.points(11)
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
