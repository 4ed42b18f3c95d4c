import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The "Pill position" card (PillPositionSelectorView): Top or Bottom, sharing the row equally.
PelloraCard {
    id: card

    required property var viewModel

    fill: PelloraColor.canvas
    radius: 12
    padding: 14

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        SelectorHeader {
            symbol: "rectangle.inset.filled"
            symbolSize: 14
            label: "PILL POSITION"
            title: "Where the recording pill appears"
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: ["Top", "Bottom"]
                delegate: Item {
                    id: option
                    required property string modelData
                    required property int index
                    readonly property bool selected: card.viewModel.selected === index
                    objectName: "option_" + modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: optionLabel.implicitHeight + 16
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: option.selected ? PelloraColor.accentSoft : PelloraColor.canvas
                        border.width: option.selected ? 1.5 : 1
                        border.color: option.selected ? PelloraColor.accent : PelloraColor.hairline
                    }
                    Text {
                        id: optionLabel
                        anchors.centerIn: parent
                        text: option.modelData
                        color: option.selected ? PelloraColor.accentStrong : PelloraColor.inkSecondary
                        font.family: PelloraFont.systemFamily
                        font.pointSize: PelloraFont.points(12)
                        font.weight: option.selected ? Font.DemiBold : Font.Normal
                    }
                    PelloraPressArea {
                        anchors.fill: parent
                        radius: 8
                        onActivated: card.viewModel.select(option.index)
                    }
                }
            }
        }

        Text {
            text: "On screens with a notch, recording shows in the notch instead."
            color: PelloraColor.inkMuted
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(11)
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
