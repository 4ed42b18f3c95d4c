import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Pellora
import Tevu.VoiceUi

// The learned-words sheet (LearnedTermsSheet): the corrections in use and those still watched, each
// removable, and "Clear all" without confirmation.
Rectangle {
    id: sheet

    required property var viewModel

    implicitWidth: 420
    implicitHeight: 470
    color: PelloraColor.surface

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SheetHeader {
            title: "Learned words"
            leadingTitle: "Done"
            onLeadingClicked: sheet.viewModel.done()
            Text {
                objectName: "clearAll"
                text: "Clear all"
                color: sheet.viewModel.isEmpty
                       ? Qt.rgba(PelloraColor.inkMuted.r, PelloraColor.inkMuted.g, PelloraColor.inkMuted.b, 0.4)
                       : PelloraColor.danger
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(12)
                font.weight: Font.Medium
                PelloraPressArea {
                    anchors.fill: parent
                    radius: 3
                    enabled: !sheet.viewModel.isEmpty
                    onActivated: sheet.viewModel.clearAll()
                }
            }
        }
        PelloraDivider {}

        ColumnLayout {
            visible: sheet.viewModel.isEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            PelloraEmptyState {
                Layout.margins: 20
                icon: "wand.and.sparkles"
                title: "Nothing learned yet"
                subtitle: "When you fix a misheard name in your text, tevu notices and stops getting it wrong."
            }
            Item { Layout.fillHeight: true }
        }

        Flickable {
            id: termList
            objectName: "termList"
            visible: !sheet.viewModel.isEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sections.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: PelloraScrollBar {}
            PelloraFocusScroller { flickable: termList }

            // Columns, not layouts: the explanations' height follows the width they get.
            Column {
                id: sections
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 18
                Repeater {
                    model: sheet.viewModel.sections
                    delegate: Column {
                        id: section
                        required property var modelData
                        width: sections.width
                        spacing: 8
                        RowLayout {
                            width: parent.width
                            PelloraSectionLabel { text: section.modelData.title }
                            Item { Layout.fillWidth: true }
                            Text {
                                text: section.modelData.count
                                color: PelloraColor.inkMuted
                                font.family: PelloraFont.monospacedFamily
                                font.pointSize: PelloraFont.points(11)
                            }
                        }
                        Text {
                            width: parent.width
                            text: section.modelData.explanation
                            color: PelloraColor.inkMuted
                            font.family: PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(11.5)
                            wrapMode: Text.Wrap
                        }
                        Column {
                            width: parent.width
                            spacing: 4
                            Repeater {
                                model: section.modelData.rows
                                delegate: LearnedTermRow {
                                    required property var modelData
                                    width: parent.width
                                    misheardAs: modelData.misheardAs
                                    term: modelData.term
                                    countText: modelData.countText
                                    onRemove: sheet.viewModel.deleteTerm(modelData.id)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
