import QtQuick
import QtQuick.Layouts
import Pellora

// The design kit at a glance: rendered by PelloraRenderTest into docs/pellora-gallery.png.
Rectangle {
    implicitWidth: 900
    implicitHeight: page.implicitHeight + 64
    color: PelloraColor.canvas

    component Caption: Text {
        color: PelloraColor.inkMuted
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(11.5)
    }

    ColumnLayout {
        id: page
        x: 32
        y: 32
        width: 836
        spacing: 14

        Text {
            text: "Pellora"
            color: PelloraColor.ink
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(22)
            font.weight: Font.DemiBold
        }
        Caption { text: "The design kit of tevu's settings, sheets and panels." }

        PelloraSectionLabel { text: "Colour tokens"; Layout.topMargin: 10 }
        GridLayout {
            columns: 6
            columnSpacing: 12
            rowSpacing: 12
            Repeater {
                model: ["surface", "surfaceAlt", "canvas", "ink", "inkSecondary", "inkMuted", "hairline", "accent",
                    "accentSoft", "accentStrong", "danger"]
                delegate: ColumnLayout {
                    required property string modelData
                    spacing: 4
                    PelloraCard {
                        fill: PelloraColor[modelData]
                        radius: 8
                        Item { implicitWidth: 128; implicitHeight: 40 }
                    }
                    Text {
                        text: modelData
                        color: PelloraColor.inkSecondary
                        font.family: PelloraFont.systemFamily
                        font.pointSize: PelloraFont.points(11.5)
                        font.weight: Font.Medium
                    }
                    Text {
                        text: PelloraColor[modelData].toString().toUpperCase()
                        color: PelloraColor.inkMuted
                        font.family: PelloraFont.monospacedFamily
                        font.pointSize: PelloraFont.points(10.5)
                    }
                }
            }
        }

        RowLayout {
            spacing: 20
            Layout.topMargin: 10
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 10
                Layout.preferredWidth: 460
                Layout.alignment: Qt.AlignTop
                PelloraSectionLabel { text: "Card and settings rows" }
                PelloraCard {
                    fill: PelloraColor.surface
                    radius: 12
                    Layout.fillWidth: true
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 0
                        PelloraSettingsRow {
                            title: "Sound effects"
                            subtitle: "Cues when dictation starts and ends"
                            isLast: false
                            PelloraGhostButtonStyle { text: "Play" }
                        }
                        PelloraSettingsRow {
                            title: "Translate"
                            subtitle: "Opens the translation panel"
                            isLast: false
                            Row {
                                spacing: 4
                                PelloraKeyPill { key: "⌥" }
                                PelloraKeyPill { key: "⇧" }
                                PelloraKeyPill { key: "T" }
                            }
                        }
                        PelloraSettingsRow {
                            title: "Command bar"
                            isLast: true
                            PelloraTag { text: "on"; color: PelloraColor.accentStrong }
                        }
                    }
                }
            }

            ColumnLayout {
                spacing: 10
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                PelloraSectionLabel { text: "Empty state" }
                PelloraCard {
                    fill: PelloraColor.surface
                    radius: 12
                    Layout.fillWidth: true
                    PelloraEmptyState {
                        anchors.fill: parent
                        icon: "waveform"
                        title: "No dictations yet"
                        subtitle: "Tap Fn and start talking."
                    }
                }
            }
        }

        PelloraSectionLabel { text: "Tags and key pills"; Layout.topMargin: 10 }
        RowLayout {
            spacing: 8
            PelloraTag { text: "new"; color: PelloraColor.accentStrong }
            PelloraTag { text: "beta"; color: PelloraColor.danger }
            PelloraTag { text: "built-in"; color: PelloraColor.inkMuted }
            Item { implicitWidth: 16 }
            PelloraKeyPill { key: "⌘" }
            PelloraKeyPill { key: "Space" }
            PelloraKeyPill { key: "⌥⇧D" }
            PelloraKeyPill { key: "Fn" }
        }

        PelloraSectionLabel { text: "Buttons at rest, pressed and focused"; Layout.topMargin: 10 }
        RowLayout {
            spacing: 10
            PelloraPrimaryButtonStyle { text: "Save" }
            PelloraPrimaryButtonStyle { text: "Save"; down: true }
            Item { implicitWidth: 10 }
            PelloraAmberButtonStyle { text: "Get credits" }
            PelloraAmberButtonStyle { text: "Get credits"; down: true }
            Item { implicitWidth: 10 }
            PelloraGhostButtonStyle { text: "Cancel" }
            PelloraGhostButtonStyle { text: "Cancel"; down: true }
            Item { implicitWidth: 10 }
            PelloraGhostButtonStyle {
                text: "Focused"
                PelloraFocusRing { controlRadius: 6; shown: true }
            }
        }
        Caption { text: "The last one shows the focus ring a control wears while Tab has given it the keyboard." }

        PelloraSectionLabel { text: "Text of several lines"; Layout.topMargin: 10 }
        PelloraTextArea {
            Layout.preferredWidth: 460
            Layout.preferredHeight: 72
            text: "Format as meeting notes with bullet points. Include sections for attendees, agenda items, action items, and next steps."
        }
        Caption { text: "Tab and Shift+Tab leave it; where the text may hold tabs (a snippet) Tab types one and Ctrl+Tab leaves." }

        PelloraDivider { Layout.topMargin: 10 }
        Caption { text: "Divider above: one hairline, as wide as the space offered." }
    }
}
