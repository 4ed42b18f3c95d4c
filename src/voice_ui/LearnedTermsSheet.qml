import QtQuick
import QtQuick.Controls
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
                MouseArea {
                    anchors.fill: parent
                    enabled: !sheet.viewModel.isEmpty
                    cursorShape: Qt.PointingHandCursor
                    onClicked: sheet.viewModel.clearAll()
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
            objectName: "termList"
            visible: !sheet.viewModel.isEmpty
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: sections.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: sections
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 18
                Repeater {
                    model: sheet.viewModel.sections
                    delegate: ColumnLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            PelloraSectionLabel { text: modelData.title }
                            Item { Layout.fillWidth: true }
                            Text {
                                text: modelData.count
                                color: PelloraColor.inkMuted
                                font.family: PelloraFont.monospacedFamily
                                font.pointSize: PelloraFont.points(11)
                            }
                        }
                        Text {
                            text: modelData.explanation
                            color: PelloraColor.inkMuted
                            font.family: PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(11.5)
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        Repeater {
                            model: modelData.rows
                            delegate: LearnedTermRow {
                                required property var modelData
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
