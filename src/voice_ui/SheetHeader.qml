import QtQuick
import QtQuick.Layouts
import Pellora

// The bar at the top of a sheet: a ghost button on the left ("Done", "Cancel"), the title between two
// flexible spaces, and the sheet's own control on the right (given as the child).
Rectangle {
    id: header

    required property string title
    required property string leadingTitle
    default property alias trailing: trailingSlot.data
    signal leadingClicked()

    implicitHeight: row.implicitHeight + 28
    Layout.fillWidth: true
    color: PelloraColor.canvas

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 0

        PelloraGhostButtonStyle {
            objectName: "leadingButton"
            text: header.leadingTitle
            onClicked: header.leadingClicked()
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "title"
            text: header.title
            color: PelloraColor.ink
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(15)
            font.weight: Font.DemiBold
        }
        Item { Layout.fillWidth: true }
        Item {
            id: trailingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
