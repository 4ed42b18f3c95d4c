import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The Home tab (HomeDashboardView): the figures card; the voice-mode card, the microphone and pill cards
// beside the recent dictations (below them on a narrow page); the footer.
ColumnLayout {
    id: page

    required property var viewModel

    spacing: 20

    FontMetrics {
        id: recentMetrics
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(12.5)
    }

    DashboardHeroCard {
        objectName: "hero"
        viewModel: page.viewModel
    }

    GridLayout {
        id: cards
        // Beside each other where the left column keeps room for a microphone's name and hint.
        readonly property bool side: page.width >= 720
        Layout.fillWidth: true
        columns: side ? 2 : 1
        columnSpacing: 14
        rowSpacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 12

            PelloraCard {
                objectName: "modeCard"
                Layout.fillWidth: true
                fill: PelloraColor.canvas
                radius: 12
                padding: 16
                // A column, not a layout: the chips' height follows the width they get.
                Column {
                    width: parent.width
                    spacing: 12
                    RowLayout {
                        width: parent.width
                        ColumnLayout {
                            spacing: 3
                            Layout.fillWidth: true
                            Text {
                                text: "Dictation mode"
                                color: PelloraColor.ink
                                font.family: PelloraFont.systemFamily
                                font.pointSize: PelloraFont.points(13)
                                font.weight: Font.Medium
                            }
                            Text {
                                text: "How tevu writes what you say \u2014 applies to every dictation."
                                color: PelloraColor.inkMuted
                                font.family: PelloraFont.systemFamily
                                font.pointSize: PelloraFont.points(11.5)
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                        Item {
                            objectName: "manage"
                            implicitWidth: manageLabel.implicitWidth
                            implicitHeight: manageLabel.implicitHeight
                            Row {
                                id: manageLabel
                                spacing: 3
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Manage"
                                    color: PelloraColor.accentStrong
                                    font.family: PelloraFont.systemFamily
                                    font.pointSize: PelloraFont.points(11.5)
                                    font.weight: Font.Medium
                                }
                                PelloraSymbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "chevron.right"
                                    size: 9
                                    color: PelloraColor.accentStrong
                                }
                            }
                            PelloraPressArea {
                                anchors.fill: parent
                                radius: 3
                                onActivated: page.viewModel.manage()
                            }
                        }
                    }
                    FlowLayout {
                        objectName: "modeChips"
                        width: parent.width
                        height: implicitHeight
                        spacing: 8
                        lineSpacing: 8
                        Repeater {
                            model: page.viewModel.modes
                            delegate: DashboardModeChip {
                                required property var modelData
                                name: modelData.name
                                icon: modelData.icon
                                subtitle: modelData.subtitle
                                isSelected: modelData.isSelected
                                onSelect: page.viewModel.selectMode(modelData.id)
                            }
                        }
                    }
                }
            }

            MicrophoneSelectorView {
                Layout.fillWidth: true
                viewModel: page.viewModel.microphoneSelector
            }
            PillPositionSelectorView {
                Layout.fillWidth: true
                viewModel: page.viewModel.pillPositionSelector
            }
        }

        PelloraCard {
            objectName: "recentCard"
            Layout.preferredWidth: cards.side ? 300 : -1
            Layout.fillWidth: !cards.side
            Layout.alignment: Qt.AlignTop
            fill: PelloraColor.canvas
            radius: 12
            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    PelloraSectionLabel {
                        text: "Recent"
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 14
                        Layout.bottomMargin: 8
                    }
                    PelloraEmptyState {
                        objectName: "recentEmpty"
                        visible: page.viewModel.recent.length === 0
                        icon: "waveform"
                        title: "No dictations yet"
                        subtitle: "Tap " + page.viewModel.dictationKey + " and start talking."
                    }
                    Repeater {
                        model: page.viewModel.recent
                        delegate: ColumnLayout {
                            required property var modelData
                            required property int index
                            spacing: 0
                            Layout.fillWidth: true
                            ColumnLayout {
                                spacing: 5
                                Layout.fillWidth: true
                                Layout.leftMargin: 16
                                Layout.rightMargin: 16
                                Layout.topMargin: 11
                                Layout.bottomMargin: 11
                                Text {
                                    objectName: "recentText"
                                    text: modelData.transcription
                                    color: PelloraColor.ink
                                    font.family: PelloraFont.systemFamily
                                    font.pointSize: PelloraFont.points(12.5)
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    // Two points between the lines.
                                    lineHeightMode: Text.FixedHeight
                                    lineHeight: recentMetrics.height + 2
                                    Layout.fillWidth: true
                                }
                                Row {
                                    spacing: 8
                                    Repeater {
                                        model: [modelData.time, modelData.pace]
                                        delegate: Text {
                                            required property string modelData
                                            text: modelData
                                            color: PelloraColor.inkMuted
                                            font.family: PelloraFont.monospacedFamily
                                            font.pointSize: PelloraFont.points(10.5)
                                        }
                                    }
                                }
                            }
                            PelloraDivider {
                                objectName: "recentDivider"
                                visible: index < page.viewModel.recent.length - 1
                                Layout.leftMargin: 16
                                Layout.rightMargin: 16
                            }
                        }
                    }
                    Item { Layout.preferredHeight: 6 }
                }
            }
        }
    }

    PelloraCard {
        objectName: "footer"
        Layout.fillWidth: true
        fill: PelloraColor.canvas
        radius: 12
        padding: 16
        RowLayout {
            anchors.fill: parent
            spacing: 14
            AppIconImage {
                size: 40
            }
            ColumnLayout {
                spacing: 2
                Text {
                    text: "tevu"
                    color: PelloraColor.ink
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(13.5)
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "version"
                    text: page.viewModel.versionLine
                    color: PelloraColor.inkMuted
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(11.5)
                }
            }
            Item { Layout.fillWidth: true }
            PelloraSymbol { name: "lock"; size: 10; color: PelloraColor.inkMuted }
            Text {
                text: "Your data stays private."
                color: PelloraColor.inkMuted
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(11)
            }
        }
    }
}
