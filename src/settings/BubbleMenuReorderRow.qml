import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// One action of the bubble menu editor: drag handle, icon badge, label and description, the switch, the
// up and down arrows and the position badge. Dragging is handled by the section, over all rows at once.
Item {
    id: row

    required property var entry
    signal toggled(bool value)
    signal moved(int offset)

    readonly property bool first: entry.index === 0
    readonly property bool last: entry.index === entry.total - 1

    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + 22 + (entry.isLast ? 0 : 1)
    opacity: entry.isDragged ? 0.4 : 1

    component Arrow: Rectangle {
        id: arrow
        required property string symbol
        required property bool usable
        signal pressed()
        implicitWidth: 20
        implicitHeight: 20
        radius: 4
        color: PelloraColor.surface
        border.width: 1
        border.color: PelloraColor.hairline
        PelloraSymbol {
            anchors.centerIn: parent
            name: arrow.symbol
            size: 9
            width: 10
            height: 10
            color: arrow.usable ? PelloraColor.inkSecondary : Qt.rgba(0.42, 0.45, 0.5, 0.4)
        }
        PelloraPressArea {
            anchors.fill: parent
            radius: 4
            enabled: arrow.usable
            cursorShape: Qt.ArrowCursor
            onActivated: arrow.pressed()
        }
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 11
        spacing: 12

        PelloraSymbol {
            name: "line.3.horizontal"
            size: 10
            width: 12
            height: 12
            color: PelloraColor.inkMuted
            opacity: 0.7
        }
        Rectangle {
            implicitWidth: 26
            implicitHeight: 26
            radius: 13
            color: PelloraColor.surface
            border.width: 1
            border.color: PelloraColor.hairline
            AppIconImage {
                visible: row.entry.useAppIcon
                anchors.centerIn: parent
                size: 14
            }
            PelloraSymbol {
                visible: !row.entry.useAppIcon
                anchors.centerIn: parent
                name: row.entry.icon
                size: 11
                width: 12
                height: 12
                color: PelloraColor.inkSecondary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "label"
                Layout.fillWidth: true
                text: row.entry.label
                color: PelloraColor.ink
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(13)
                font.weight: Font.Medium
            }
            Text {
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: row.entry.description
                color: PelloraColor.inkMuted
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(11)
            }
        }
        SettingsSwitch {
            objectName: "enabledSwitch"
            checked: row.entry.enabled
            onToggled: row.toggled(checked)
        }
        Row {
            spacing: 4
            Arrow {
                objectName: "upButton"
                symbol: "chevron.up"
                usable: !row.first
                onPressed: row.moved(-1)
            }
            Arrow {
                objectName: "downButton"
                symbol: "chevron.down"
                usable: !row.last
                onPressed: row.moved(1)
            }
        }
        Rectangle {
            implicitWidth: 18
            implicitHeight: 18
            radius: 4
            color: PelloraColor.surface
            border.width: 1
            border.color: PelloraColor.hairline
            Text {
                objectName: "positionBadge"
                anchors.centerIn: parent
                text: row.entry.index + 1
                color: PelloraColor.inkMuted
                font.family: PelloraFont.monospacedFamily
                font.pointSize: PelloraFont.points(10)
                font.weight: Font.Medium
            }
        }
    }

    PelloraDivider {
        visible: !row.entry.isLast
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
