import QtQuick
import QtQuick.Layouts
import Pellora

// One tab in the sidebar: its symbol and title, on a faint ink fill when selected; a click, or Space or
// Return once Tab has brought the focus to it, selects it.
Item {
    id: item

    required property string title
    required property string icon
    required property bool selected
    signal activated()

    implicitHeight: row.implicitHeight + 14
    Layout.fillWidth: true

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: item.selected ? Qt.rgba(PelloraColor.ink.r, PelloraColor.ink.g, PelloraColor.ink.b, 0.06) : "transparent"
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 11
        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            PelloraSymbol {
                anchors.centerIn: parent
                name: item.icon
                size: 12.5
                color: item.selected ? PelloraColor.ink : PelloraColor.inkSecondary
            }
        }
        Text {
            objectName: "title"
            text: item.title
            color: item.selected ? PelloraColor.ink : PelloraColor.inkSecondary
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(13)
            font.weight: item.selected ? Font.DemiBold : Font.Medium
            Layout.fillWidth: true
        }
    }
    PelloraPressArea {
        objectName: "pressArea"
        anchors.fill: parent
        radius: 7
        onActivated: item.activated()
    }
}
