import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The Spotlight tab (SpotlightSettingsView): the launcher shortcut, the clipboard history, snippets, web
// searches, the quick-action reference, the system commands' keywords and what else the bar does.
ColumnLayout {
    id: page

    required property var viewModel

    spacing: 0

    component Heading: PelloraSectionLabel {
        Layout.bottomMargin: 10
    }
    component Muted: Text {
        color: PelloraColor.inkMuted
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(11.5)
    }
    component Card: PelloraCard {
        Layout.fillWidth: true
        Layout.bottomMargin: 22
        fill: PelloraColor.canvas
        radius: 12
    }

    // 1. What the page is for.
    Text {
        Layout.bottomMargin: 22
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Configure Spotlight, tevu's keyboard launcher: its shortcut, clipboard history, snippets and searches."
        color: PelloraColor.inkMuted
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(13.5)
    }

    // 2–3. The launcher shortcut.
    Heading { text: "Hotkey" }
    Card {
        objectName: "hotkeyCard"
        Item {
            width: parent.width
            implicitHeight: Math.max(keys.height, texts.height, hotkeySwitch.height) + 28
            Row {
                id: keys
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                PelloraKeyPill { anchors.verticalCenter: parent.verticalCenter; key: "Ctrl" }
                Muted { anchors.verticalCenter: parent.verticalCenter; text: "+"; font.pointSize: PelloraFont.points(11) }
                PelloraKeyPill { anchors.verticalCenter: parent.verticalCenter; key: "Space" }
            }
            Column {
                id: texts
                x: keys.x + keys.width + 14
                width: hotkeySwitch.x - 14 - x
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    text: "Global launcher shortcut"
                    color: PelloraColor.ink
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(13)
                    font.weight: Font.Medium
                }
                Muted {
                    objectName: "hotkeyAdvice"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "A desktop that uses Ctrl+Space itself (often to switch input methods) keeps it. Free it in "
                          + "GNOME Settings › Keyboard › Keyboard Shortcuts (and IBus Preferences), or in KDE System "
                          + "Settings › Shortcuts."
                }
            }
            SettingsSwitch {
                id: hotkeySwitch
                objectName: "hotkeySwitch"
                x: parent.width - width - 18
                anchors.verticalCenter: parent.verticalCenter
                checked: page.viewModel.cmdSpaceEnabled
                onToggled: page.viewModel.cmdSpaceEnabled = checked
            }
        }
    }

    // 4–5. The clipboard history.
    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 10
        PelloraSectionLabel { text: "Clipboard history" }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "clipboardCount"
            text: page.viewModel.clipboardCount + " items"
            color: PelloraColor.inkMuted
            font.family: PelloraFont.monospacedFamily
            font.pointSize: PelloraFont.points(11)
        }
        TextLinkButton {
            objectName: "clearClipboardButton"
            text: "Clear all"
            enabled: page.viewModel.clipboardCount > 0
            tint: enabled ? PelloraColor.danger
                          : Qt.rgba(PelloraColor.inkMuted.r, PelloraColor.inkMuted.g, PelloraColor.inkMuted.b, 0.5)
            onClicked: page.viewModel.clearClipboardHistory()
        }
    }
    Card {
        objectName: "clipboardCard"
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            Muted {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: page.viewModel.clipboardCount === 0 ? 12 : 8
                text: "Automatically stores everything you copy. Search with any text in Spotlight."
                font.pointSize: PelloraFont.points(12)
            }
            PelloraDivider { visible: page.viewModel.clipboardCount > 0 }
            Repeater {
                id: clipboardRepeater
                model: page.viewModel.clipboardRows
                delegate: ColumnLayout {
                    id: clip
                    required property var modelData
                    required property int index
                    objectName: "clipboardRow"
                    spacing: 0
                    Layout.fillWidth: true
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 9
                        Layout.bottomMargin: 9
                        spacing: 10
                        Text {
                            Layout.fillWidth: true
                            text: clip.modelData.text
                            color: PelloraColor.ink
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                            font.family: PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(12)
                        }
                        Text {
                            visible: clip.modelData.sourceApp !== ""
                            text: clip.modelData.sourceApp
                            color: PelloraColor.inkMuted
                            font.family: PelloraFont.monospacedFamily
                            font.pointSize: PelloraFont.points(10)
                        }
                    }
                    PelloraDivider {
                        objectName: "clipboardDivider"
                        visible: clip.index < clipboardRepeater.count - 1
                    }
                }
            }
        }
    }

    // 6–7. Snippets.
    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 10
        PelloraSectionLabel { text: "Snippets" }
        Item { Layout.fillWidth: true }
        PelloraPrimaryButtonStyle {
            objectName: "newSnippetButton"
            text: "New snippet"
            spacing: 4
            icon.source: PelloraSymbols.source("plus")
            icon.width: 11
            icon.height: 11
            onClicked: page.viewModel.newSnippet()
        }
    }
    Card {
        objectName: "snippetsCard"
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            PelloraSettingsRow {
                title: "System-wide expansion"
                subtitle: "Type a keyword (e.g. ;mail) anywhere and it expands."
                isLast: false
                SettingsSwitch {
                    objectName: "expansionSwitch"
                    checked: page.viewModel.snippetExpansionEnabled
                    onToggled: page.viewModel.snippetExpansionEnabled = checked
                }
            }
            Repeater {
                model: page.viewModel.snippetRows
                delegate: SnippetRow {
                    required property var modelData
                    objectName: "snippet_" + modelData.keyword
                    keyword: modelData.keyword
                    name: modelData.name
                    preview: modelData.preview
                    onEdit: page.viewModel.editSnippet(modelData.id)
                    onRemove: page.viewModel.removeSnippet(modelData.id)
                }
            }
            RowLayout {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                spacing: 4
                PelloraSymbol { name: "info.circle"; size: 9; color: PelloraColor.inkMuted }
                Muted { text: "Use"; font.pointSize: PelloraFont.points(10.5) }
                PelloraKeyPill { key: "{date}" }
                PelloraKeyPill { key: "{time}" }
                PelloraKeyPill { key: "{clipboard}" }
                Muted { text: "as dynamic placeholders."; font.pointSize: PelloraFont.points(10.5) }
            }
        }
    }

    // 8–11. Web searches.
    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 10
        PelloraSectionLabel { text: "Web searches" }
        Item { Layout.fillWidth: true }
        TextLinkButton {
            objectName: "restoreDefaultsButton"
            text: "Restore defaults"
            onClicked: page.viewModel.restoreDefaultWebSearches()
        }
        PelloraPrimaryButtonStyle {
            objectName: "addWebSearchButton"
            text: "Add"
            spacing: 4
            icon.source: PelloraSymbols.source("plus")
            icon.width: 11
            icon.height: 11
            onClicked: page.viewModel.showAddRow()
        }
    }
    Muted {
        Layout.bottomMargin: 10
        text: "Type a keyword followed by your search (e.g. \"yt cat videos\" opens YouTube)."
    }
    Loader {
        objectName: "addRowLoader"
        active: page.viewModel.addRow !== null
        visible: active
        Layout.fillWidth: true
        Layout.bottomMargin: active ? 10 : 0
        sourceComponent: WebSearchAddRow { viewModel: page.viewModel.addRow }
    }
    Card {
        objectName: "webSearchCard"
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            Repeater {
                id: engineRepeater
                model: page.viewModel.webSearchRows
                delegate: ColumnLayout {
                    id: engine
                    required property var modelData
                    required property int index
                    objectName: "engine_" + modelData.keyword
                    spacing: 0
                    Layout.fillWidth: true

                    Loader {
                        active: engine.modelData.isEditing && page.viewModel.editRow !== null
                        visible: active
                        Layout.fillWidth: true
                        sourceComponent: WebSearchEditRow { viewModel: page.viewModel.editRow }
                    }
                    RowLayout {
                        visible: !engine.modelData.isEditing
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        Layout.rightMargin: 14
                        Layout.topMargin: 9
                        Layout.bottomMargin: 9
                        spacing: 10
                        Item {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 15
                            WebSearchIconView {
                                anchors.centerIn: parent
                                symbol: engine.modelData.icon
                                source: engine.modelData.iconSource
                                size: 15
                            }
                        }
                        Text {
                            Layout.preferredWidth: 60
                            text: engine.modelData.keyword
                            color: PelloraColor.ink
                            elide: Text.ElideRight
                            font.family: PelloraFont.monospacedFamily
                            font.pointSize: PelloraFont.points(12)
                            font.weight: Font.Medium
                        }
                        Text {
                            Layout.preferredWidth: 110
                            text: engine.modelData.name
                            color: PelloraColor.inkSecondary
                            elide: Text.ElideRight
                            font.family: PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(12)
                        }
                        Text {
                            Layout.fillWidth: true
                            text: engine.modelData.urlTemplate
                            color: PelloraColor.inkMuted
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            font.family: PelloraFont.monospacedFamily
                            font.pointSize: PelloraFont.points(10)
                        }
                        SymbolButton {
                            objectName: "editButton"
                            symbol: "pencil"
                            size: 10
                            onClicked: page.viewModel.startEditingWebSearch(engine.modelData.id)
                        }
                        SymbolButton {
                            objectName: "deleteButton"
                            symbol: "trash"
                            size: 10
                            tint: Qt.rgba(PelloraColor.danger.r, PelloraColor.danger.g, PelloraColor.danger.b, 0.8)
                            onClicked: page.viewModel.deleteWebSearch(engine.modelData.id)
                        }
                    }
                    PelloraDivider {
                        visible: engine.index < engineRepeater.count - 1
                    }
                }
            }
        }
    }

    // 12–14. The quick-action reference.
    Heading { text: "Quick actions" }
    Muted {
        Layout.bottomMargin: 10
        text: "Type these commands in Spotlight for instant actions."
    }
    Card {
        objectName: "quickActionsCard"
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            Item { implicitHeight: 4 }
            Repeater {
                model: page.viewModel.quickActionGroups
                delegate: ColumnLayout {
                    id: group
                    required property var modelData
                    required property int index
                    spacing: 0
                    Layout.fillWidth: true
                    PelloraDivider { visible: group.index > 0 }
                    QuickActionGroup {
                        title: group.modelData.title
                        items: group.modelData.items
                    }
                }
            }
            Item { implicitHeight: 4 }
        }
    }

    // 15. The system commands' keywords.
    SystemCommandsSettingsSection {
        objectName: "systemCommands"
        Layout.fillWidth: true
        Layout.bottomMargin: 22
        viewModel: page.viewModel.systemCommands
    }

    // 16–17. What else the bar does.
    Heading { text: "Also available" }
    PelloraCard {
        objectName: "alsoAvailableCard"
        Layout.fillWidth: true
        fill: PelloraColor.canvas
        radius: 12
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            RowLayout {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 10
                Item {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 12
                    PelloraSymbol { anchors.centerIn: parent; name: "xmark.app"; size: 11; color: PelloraColor.danger }
                }
                PelloraKeyPill { key: "kill AppName" }
                Muted { text: "Force quit any running app" }
            }
            PelloraDivider {}
            RowLayout {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 10
                Item {
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 12
                    PelloraSymbol { anchors.centerIn: parent; name: "doc.viewfinder"; size: 11; color: PelloraColor.accentStrong }
                }
                PelloraKeyPill { key: "find filename" }
                Muted { text: "or"; font.pointSize: PelloraFont.points(11) }
                PelloraKeyPill { key: "open filename" }
                Muted { text: "to search files" }
            }
        }
    }
}
