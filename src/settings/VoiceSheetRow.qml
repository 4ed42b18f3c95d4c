import QtQuick
import QtQuick.Layouts
import Pellora

// A row of the Voice tab that opens a sheet: a symbol, a title over a subtitle, a count of words and a
// chevron, on a rounded card.
Item {
    id: row

    required property string symbol
    required property string title
    required property string subtitle
    required property int count
    signal activated()

    implicitHeight: content.implicitHeight + 32
    Layout.fillWidth: true

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: PelloraColor.canvas
        border.width: 1
        border.color: PelloraColor.hairline
    }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14
        Item {
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            PelloraSymbol {
                anchors.centerIn: parent
                name: row.symbol
                size: 16
                color: PelloraColor.inkSecondary
            }
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            Text {
                text: row.title
                color: PelloraColor.ink
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(13)
                font.weight: Font.Medium
            }
            Text {
                text: row.subtitle
                color: PelloraColor.inkMuted
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(11.5)
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Text {
            objectName: "count"
            text: row.count + " words"
            color: PelloraColor.inkMuted
            font.family: PelloraFont.monospacedFamily
            font.pointSize: PelloraFont.points(11)
        }
        PelloraSymbol {
            name: "chevron.right"
            size: 11
            color: PelloraColor.inkMuted
        }
    }
    PelloraPressArea {
        anchors.fill: parent
        radius: 12
        onActivated: row.activated()
    }
}
