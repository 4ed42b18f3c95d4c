import QtQuick
import QtQuick.Layouts
import Pellora

// What an empty list shows: a muted symbol, a title and a subtitle, centred in the width offered.
Item {
    id: emptyState

    required property string icon
    required property string title
    required property string subtitle

    implicitWidth: stack.implicitWidth + 48
    implicitHeight: stack.implicitHeight + 72
    Layout.fillWidth: true

    ColumnLayout {
        id: stack
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 36
        anchors.bottomMargin: 36
        spacing: 10

        PelloraSymbol {
            objectName: "symbol"
            name: emptyState.icon
            size: 28
            color: PelloraColor.inkMuted
            opacity: 0.6
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
        }
        Text {
            objectName: "title"
            text: emptyState.title
            color: PelloraColor.inkSecondary
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(13)
            font.weight: Font.Medium
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            objectName: "subtitle"
            text: emptyState.subtitle
            color: PelloraColor.inkMuted
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(11.5)
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: stack.width
        }
    }
}
