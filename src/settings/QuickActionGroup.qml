import QtQuick
import QtQuick.Layouts
import Pellora

// One group of the quick-action reference: its title in accent blue, then a row per phrase (symbol,
// phrase, what it does). For reading only.
ColumnLayout {
    id: group

    required property string title
    required property var items

    spacing: 6
    Layout.fillWidth: true

    component QuickActionRow: RowLayout {
        id: action
        required property string icon
        required property string keyword
        required property string description
        spacing: 10
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 12
            PelloraSymbol {
                anchors.centerIn: parent
                name: action.icon
                size: 10
                color: PelloraColor.inkSecondary
            }
        }
        Text {
            objectName: "keyword"
            Layout.preferredWidth: 200
            text: action.keyword
            color: PelloraColor.ink
            elide: Text.ElideRight
            font.family: PelloraFont.monospacedFamily
            font.pointSize: PelloraFont.points(11)
            font.weight: Font.Medium
        }
        Text {
            objectName: "description"
            Layout.fillWidth: true
            text: action.description
            color: PelloraColor.inkMuted
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(11)
        }
    }

    Text {
        objectName: "groupTitle"
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 10
        Layout.bottomMargin: 2
        text: group.title
        color: PelloraColor.accentStrong
        font.family: PelloraFont.monospacedFamily
        font.pointSize: PelloraFont.points(10)
        font.weight: Font.Medium
        font.letterSpacing: 1.6
    }
    ColumnLayout {
        spacing: 0
        Layout.fillWidth: true
        Layout.bottomMargin: 6
        Repeater {
            model: group.items
            delegate: QuickActionRow {
                required property var modelData
                objectName: "quickAction"
                icon: modelData.icon
                keyword: modelData.keyword
                description: modelData.description
            }
        }
    }
}
