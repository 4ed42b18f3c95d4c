import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The system commands and their keywords (SystemCommandsSettingsSection): one row per command with the
// keywords that apply (accent blue and tagged "custom" when they are the user's own), and in place of one
// row the editor of its comma-separated keywords.
ColumnLayout {
    id: section

    required property var viewModel

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 10
        PelloraSectionLabel { text: "Built-in commands" }
        Item { Layout.fillWidth: true }
        TextLinkButton {
            objectName: "resetAllButton"
            text: "Reset all"
            onClicked: section.viewModel.resetAllKeywords()
        }
    }
    Text {
        Layout.fillWidth: true
        Layout.bottomMargin: 10
        text: "Type these in Spotlight to run system actions. Click the pencil to customize keywords."
        color: PelloraColor.inkMuted
        wrapMode: Text.Wrap
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(11.5)
    }
    PelloraCard {
        objectName: "commandsCard"
        Layout.fillWidth: true
        fill: PelloraColor.canvas
        radius: 12
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            Repeater {
                id: commandRepeater
                model: section.viewModel.rows
                delegate: ColumnLayout {
                    id: entry
                    required property var modelData
                    required property int index
                    objectName: "command_" + modelData.rawValue
                    Layout.fillWidth: true
                    spacing: 0

                    // The command row.
                    RowLayout {
                        visible: !entry.modelData.isEditing
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        Layout.rightMargin: 14
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        spacing: 10
                        Item {
                            Layout.preferredWidth: 18
                            Layout.preferredHeight: 14
                            PelloraSymbol {
                                anchors.centerIn: parent
                                name: entry.modelData.icon
                                size: 11
                                color: PelloraColor.inkSecondary
                            }
                        }
                        Text {
                            Layout.preferredWidth: 130
                            text: entry.modelData.title
                            color: PelloraColor.ink
                            elide: Text.ElideRight
                            font.family: PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(12)
                        }
                        Text {
                            objectName: "keywords"
                            Layout.fillWidth: true
                            text: entry.modelData.keywords
                            color: entry.modelData.isCustom ? PelloraColor.accentStrong : PelloraColor.inkMuted
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: PelloraFont.monospacedFamily
                            font.pointSize: PelloraFont.points(10)
                        }
                        PelloraTag {
                            objectName: "customTag"
                            visible: entry.modelData.isCustom
                            text: "custom"
                            color: PelloraColor.accentStrong
                        }
                        SymbolButton {
                            objectName: "editButton"
                            symbol: "pencil"
                            size: 10
                            onClicked: section.viewModel.startEditing(entry.modelData.rawValue)
                        }
                    }

                    // The editor of its keywords.
                    Loader {
                        active: entry.modelData.isEditing
                        visible: active
                        Layout.fillWidth: true
                        Layout.leftMargin: 10
                        Layout.rightMargin: 10
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        sourceComponent: Item {
                            implicitHeight: editor.implicitHeight + 24
                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: Qt.rgba(PelloraColor.accentSoft.r, PelloraColor.accentSoft.g,
                                               PelloraColor.accentSoft.b, 0.4)
                            }
                            ColumnLayout {
                                id: editor
                                objectName: "keywordEditor"
                                x: 12
                                y: 12
                                width: parent.width - 24
                                spacing: 8
                                RowLayout {
                                    spacing: 8
                                    Item {
                                        Layout.preferredWidth: 20
                                        Layout.preferredHeight: 14
                                        PelloraSymbol {
                                            anchors.centerIn: parent
                                            name: entry.modelData.icon
                                            size: 12
                                            color: PelloraColor.inkSecondary
                                        }
                                    }
                                    Text {
                                        text: entry.modelData.title
                                        color: PelloraColor.ink
                                        font.family: PelloraFont.systemFamily
                                        font.pointSize: PelloraFont.points(12.5)
                                        font.weight: Font.DemiBold
                                    }
                                }
                                Text {
                                    text: "Enter keywords separated by commas:"
                                    color: PelloraColor.inkMuted
                                    font.family: PelloraFont.systemFamily
                                    font.pointSize: PelloraFont.points(10.5)
                                }
                                RowTextField {
                                    objectName: "keywordField"
                                    Layout.fillWidth: true
                                    placeholderText: "e.g. slp, nap, zzz"
                                    text: section.viewModel.editText
                                    onTextEdited: section.viewModel.editText = text
                                    Component.onCompleted: forceActiveFocus()
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8
                                    Text {
                                        objectName: "defaults"
                                        Layout.fillWidth: true
                                        text: "Defaults: " + entry.modelData.defaults
                                        color: PelloraColor.inkMuted
                                        elide: Text.ElideRight
                                        font.family: PelloraFont.monospacedFamily
                                        font.pointSize: PelloraFont.points(10)
                                    }
                                    PelloraGhostButtonStyle {
                                        objectName: "resetButton"
                                        text: "Reset"
                                        onClicked: section.viewModel.resetKeywords(entry.modelData.rawValue)
                                    }
                                    PelloraGhostButtonStyle {
                                        objectName: "cancelButton"
                                        text: "Cancel"
                                        onClicked: section.viewModel.cancelEditing()
                                    }
                                    PelloraPrimaryButtonStyle {
                                        objectName: "saveButton"
                                        text: "Save"
                                        onClicked: section.viewModel.saveKeywords(entry.modelData.rawValue)
                                    }
                                }
                            }
                        }
                    }

                    PelloraDivider {
                        visible: entry.index < commandRepeater.count - 1
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
