import QtQuick
import Pellora

// The no-audio card: a badge, what went wrong and what to do, and a close button.
Rectangle {
    id: card

    required property var viewModel

    implicitWidth: 340
    implicitHeight: content.implicitHeight + 2 * 14
    radius: 14
    color: PelloraColor.surface
    border.color: PelloraColor.hairline
    border.width: 1

    Row {
        id: content
        x: 14
        y: 14
        spacing: 12

        Rectangle {
            width: 34
            height: 34
            radius: 9
            color: PelloraColor.accentSoft

            PelloraSymbol {
                anchors.centerIn: parent
                name: "mic.slash"
                size: 14
                color: PelloraColor.accentStrong
            }
        }

        Column {
            width: card.implicitWidth - 2 * 14 - 34 - 20 - 2 * content.spacing
            spacing: 4

            Text {
                objectName: "title"
                width: parent.width
                text: "Didn't catch any audio"
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(13.5)
                font.weight: Font.DemiBold
                color: PelloraColor.ink
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "message"
                width: parent.width
                text: card.viewModel.message
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(12)
                color: PelloraColor.inkMuted
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "hint"
                width: parent.width
                visible: card.viewModel.isExternal
                text: card.viewModel.hint
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(11.5)
                color: PelloraColor.inkMuted
                wrapMode: Text.WordWrap
            }
            Item {
                width: 1
                height: 6 - parent.spacing  // with the two gaps around it: 6 points more than between texts
            }
            Rectangle {
                objectName: "selectMicrophone"
                width: buttonLabel.implicitWidth + 2 * 12
                height: buttonLabel.implicitHeight + 2 * 6
                radius: 7
                color: PelloraColor.accent
                Accessible.role: Accessible.Button
                Accessible.name: buttonLabel.text
                Accessible.onPressAction: card.viewModel.selectMicrophone()

                Text {
                    id: buttonLabel
                    anchors.centerIn: parent
                    text: "Select microphone"
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12)
                    font.weight: Font.DemiBold
                    color: "white"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: card.viewModel.selectMicrophone()
                }
            }
        }

        Rectangle {
            objectName: "closeButton"
            width: 20
            height: 20
            radius: 10
            color: PelloraColor.canvas
            Accessible.role: Accessible.Button
            Accessible.name: "Close"
            Accessible.onPressAction: card.viewModel.close()

            PelloraSymbol {
                anchors.centerIn: parent
                name: "xmark"
                size: 9
                color: PelloraColor.inkMuted
            }
            MouseArea {
                anchors.fill: parent
                onClicked: card.viewModel.close()
            }
        }
    }
}
