import QtQuick
import Pellora

// A still picture of the accessibility request, so that the user knows it when the desktop asks. Its
// buttons do nothing.
Rectangle {
    width: 380
    height: content.height
    radius: 12
    color: "white"
    border.width: 1
    border.color: Qt.rgba(0.85, 0.85, 0.87, 1)

    Column {
        id: content
        width: parent.width
        Row {
            spacing: 14
            leftPadding: 20
            topPadding: 20
            Rectangle {
                width: 52
                height: 52
                radius: 26
                color: Qt.rgba(0.96, 0.96, 0.97, 1)
                PelloraSymbol { anchors.centerIn: parent; name: "hand.raised.fill"; size: 22; color: Qt.rgba(0, 0.48, 1, 1) }
            }
            Column {
                width: 380 - 20 - 52 - 14 - 20
                spacing: 8
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "\"tevu\" Would Like to\nControl This Computer"
                    font.pixelSize: 13
                    font.bold: true
                    color: Qt.rgba(0.09, 0.09, 0.09, 1)
                }
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "This app would like permission to control your computer using accessibility features."
                    font.pixelSize: 11
                    lineHeight: 1.15
                    color: Qt.rgba(0.27, 0.27, 0.29, 1)
                }
                Text {
                    topPadding: 2
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "You can change this in Privacy & Security settings."
                    font.pixelSize: 10
                    color: Qt.rgba(0.55, 0.55, 0.58, 1)
                }
            }
        }
        Item { width: 1; height: 16 }
        Rectangle { width: parent.width; height: 1; color: Qt.rgba(0.85, 0.85, 0.87, 1) }
        Row {
            width: parent.width
            Text {
                width: (parent.width - 1) / 2; height: 40
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                text: "Deny"; font.pixelSize: 11; font.weight: Font.Medium; color: Qt.rgba(0.27, 0.27, 0.29, 1)
            }
            Rectangle { width: 1; height: 40; color: Qt.rgba(0.85, 0.85, 0.87, 1) }
            Text {
                width: (parent.width - 1) / 2; height: 40
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                text: "Open System Settings"; font.pixelSize: 11; font.weight: Font.DemiBold; color: Qt.rgba(0, 0.48, 1, 1)
            }
        }
    }
}
