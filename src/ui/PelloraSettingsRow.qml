import QtQuick
import QtQuick.Layouts
import Pellora

// One row of a settings card: a title (and a subtitle when given) on the left, the control given as its
// child on the right, and a hairline below unless it is the card's last row. In a narrow card the texts
// wrap rather than push the control out of it.
Item {
    id: row

    required property string title
    // Absent (undefined or null) shows the title alone.
    property var subtitle
    required property bool isLast
    default property alias control: controlSlot.data

    readonly property bool hasSubtitle: subtitle !== undefined && subtitle !== null

    implicitWidth: content.implicitWidth + 36
    implicitHeight: content.implicitHeight + 28 + (isLast ? 0 : 1)
    Layout.fillWidth: true

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 14
        spacing: 16

        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            Layout.preferredWidth: implicitWidth
            Text {
                objectName: "title"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: row.title
                color: PelloraColor.ink
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(13)
                font.weight: Font.Medium
            }
            Text {
                objectName: "subtitle"
                visible: row.hasSubtitle
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: row.hasSubtitle ? row.subtitle : ""
                color: PelloraColor.inkMuted
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(11.5)
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 16
        }
        Item {
            id: controlSlot
            objectName: "control"
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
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
