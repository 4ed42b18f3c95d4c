import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Pellora
import Tevu.VoiceUi

// The dictionary sheet (DictionarySheet): the words of the user's cloud dictionary, adding, removing,
// "Clear all" and "Sync from cloud". The list shows what the manager reports.
Rectangle {
    id: sheet

    required property var viewModel

    implicitWidth: 420
    implicitHeight: 470
    color: PelloraColor.surface

    readonly property bool hasWords: viewModel.words.length > 0

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SheetHeader {
            title: "Custom dictionary"
            leadingTitle: "Done"
            onLeadingClicked: sheet.viewModel.done()
            Text {
                objectName: "clearAll"
                text: "Clear all"
                color: sheet.hasWords ? PelloraColor.danger
                                      : Qt.rgba(PelloraColor.inkMuted.r, PelloraColor.inkMuted.g, PelloraColor.inkMuted.b, 0.4)
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(12)
                font.weight: Font.Medium
                PelloraPressArea {
                    anchors.fill: parent
                    radius: 3
                    enabled: sheet.hasWords
                    onActivated: sheet.viewModel.clearAll()
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 18

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 16
                spacing: 8
                PelloraSectionLabel { text: "Add word" }
                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    SheetTextField {
                        id: entry
                        objectName: "entryField"
                        Layout.fillWidth: true
                        placeholderText: "Enter name or word\u2026"
                        text: sheet.viewModel.newWord
                        onTextEdited: sheet.viewModel.newWord = text
                        onAccepted: sheet.viewModel.addWord()
                        Component.onCompleted: forceActiveFocus()
                    }
                    Rectangle {
                        objectName: "addButton"
                        Layout.preferredWidth: 34
                        Layout.preferredHeight: 34
                        radius: 8
                        color: sheet.viewModel.canAdd ? PelloraColor.ink : PelloraColor.canvas
                        PelloraSymbol {
                            anchors.centerIn: parent
                            name: "plus"
                            size: 13
                            color: sheet.viewModel.canAdd ? PelloraColor.surface : PelloraColor.inkMuted
                        }
                        PelloraPressArea {
                            anchors.fill: parent
                            radius: parent.radius
                            enabled: sheet.viewModel.canAdd
                            onActivated: sheet.viewModel.addWord()
                        }
                    }
                }
                Text {
                    text: "Add names, technical terms, or words often transcribed incorrectly."
                    color: PelloraColor.inkMuted
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(11.5)
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 8
                    PelloraSectionLabel { text: "Dictionary words" }
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "count"
                        text: sheet.viewModel.countText
                        color: PelloraColor.inkMuted
                        font.family: PelloraFont.monospacedFamily
                        font.pointSize: PelloraFont.points(11)
                    }
                    Item {
                        objectName: "syncButton"
                        implicitWidth: 16
                        implicitHeight: 16
                        PelloraSymbol {
                            anchors.centerIn: parent
                            name: "arrow.clockwise"
                            size: 11
                            color: PelloraColor.inkMuted
                        }
                        PelloraPressArea {
                            id: syncArea
                            anchors.fill: parent
                            radius: 4
                            hoverEnabled: true
                            onActivated: sheet.viewModel.syncFromCloud()
                        }
                        PelloraToolTip {
                            text: "Sync from cloud"
                            shown: syncArea.containsMouse
                        }
                    }
                }
                PelloraEmptyState {
                    visible: !sheet.hasWords
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    icon: "text.book.closed"
                    title: "No words added yet"
                    subtitle: "Words you add help improve transcription accuracy."
                }
                ListView {
                    id: wordList
                    objectName: "wordList"
                    visible: sheet.hasWords
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 4
                    model: sheet.viewModel.words
                    boundsBehavior: Flickable.StopAtBounds
                    T.ScrollBar.vertical: PelloraScrollBar {}
                    PelloraFocusScroller { flickable: wordList }
                    delegate: DictionaryWordRow {
                        required property string modelData
                        x: 20
                        width: ListView.view.width - 40
                        word: modelData
                        onRemove: sheet.viewModel.removeWord(modelData)
                    }
                }
                Item {
                    visible: !sheet.hasWords
                    Layout.fillHeight: true
                }
            }
        }
    }
}
