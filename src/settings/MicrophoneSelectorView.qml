import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The "Input device" card (MicrophoneSelectorView): the inputs, the one in use marked, and the
// always-ready switch.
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
            symbol: "mic"
            symbolSize: 15
            label: "INPUT DEVICE"
            title: "Pick the microphone tevu records with"
        }

        ColumnLayout {
            objectName: "deviceList"
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: card.viewModel.devices
                delegate: Item {
                    id: deviceRow
                    required property var modelData
                    objectName: "device_" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: deviceColumn.implicitHeight + 22

                    Rectangle {
                        anchors.fill: parent
                        radius: 9
                        color: deviceRow.modelData.isSelected ? PelloraColor.accentSoft : PelloraColor.canvas
                        border.width: deviceRow.modelData.isSelected ? 1.5 : 1
                        border.color: deviceRow.modelData.isSelected ? PelloraColor.accent : PelloraColor.hairline
                    }
                    ColumnLayout {
                        id: deviceColumn
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        anchors.topMargin: 11
                        anchors.bottomMargin: 11
                        spacing: 5
                        RowLayout {
                            spacing: 6
                            Layout.fillWidth: true
                            Text {
                                text: deviceRow.modelData.name
                                color: PelloraColor.ink
                                font.family: PelloraFont.systemFamily
                                font.pointSize: PelloraFont.points(13)
                                font.weight: Font.DemiBold
                                elide: Text.ElideMiddle
                                Layout.maximumWidth: deviceColumn.width * 0.7
                            }
                            Text {
                                visible: deviceRow.modelData.isBuiltIn
                                text: "(Recommended)"
                                color: PelloraColor.inkMuted
                                font.family: PelloraFont.systemFamily
                                font.pointSize: PelloraFont.points(12)
                            }
                            PelloraSymbol {
                                visible: deviceRow.modelData.isBluetooth
                                name: "exclamationmark.triangle.fill"
                                size: 11
                                color: "#FF9500"
                            }
                            Item { Layout.fillWidth: true }
                            PelloraSymbol {
                                objectName: "selectedMark"
                                visible: deviceRow.modelData.isSelected
                                name: "checkmark.circle.fill"
                                size: 15
                                color: PelloraColor.accent
                            }
                        }
                        Text {
                            visible: deviceRow.modelData.hint.length > 0
                            text: deviceRow.modelData.hint
                            color: PelloraColor.inkMuted
                            font.family: PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(11)
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    PelloraPressArea {
                        anchors.fill: parent
                        radius: 9
                        onActivated: card.viewModel.selectDevice(deviceRow.modelData.id)
                    }
                }
            }
        }

        PelloraDivider {}

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                Text {
                    text: "Always-ready microphone"
                    color: PelloraColor.ink
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(13)
                    font.weight: Font.Medium
                }
                Text {
                    text: card.viewModel.alwaysReadySubtitle
                    color: PelloraColor.inkMuted
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(11)
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            SettingsSwitch {
                objectName: "alwaysReadySwitch"
                Layout.alignment: Qt.AlignTop
                checked: card.viewModel.alwaysReady
                onToggled: card.viewModel.alwaysReady = checked
            }
        }
    }
}
