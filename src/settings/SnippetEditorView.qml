import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Pellora
import Tevu.Settings
import Tevu.VoiceUi

// The snippet editor's form (SnippetEditorView): the title by mode with a close button, the keyword, name
// and expansion with its placeholder chips, and Delete (when editing), Cancel (Escape) and Save
// (Ctrl+Return, only while a keyword and an expansion are typed).
Rectangle {
    id: editor

    required property var viewModel

    implicitWidth: 540
    implicitHeight: 560
    color: PelloraColor.surface

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: editor.viewModel.cancel()
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        context: Qt.WindowShortcut
        onActivated: editor.viewModel.save()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // 1. Header.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 30
            color: PelloraColor.canvas
            RowLayout {
                id: header
                x: 22
                y: 18
                width: parent.width - 44
                Text {
                    objectName: "title"
                    text: editor.viewModel.title
                    color: PelloraColor.ink
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(16)
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
                T.AbstractButton {
                    id: closeButton
                    objectName: "closeButton"
                    implicitWidth: 26
                    implicitHeight: 26
                    focusPolicy: Qt.TabFocus
                    onClicked: editor.viewModel.cancel()
                    Keys.onReturnPressed: closeButton.clicked()
                    background: Rectangle { radius: 13; color: PelloraColor.canvas }
                    contentItem: Item {
                        PelloraSymbol { anchors.centerIn: parent; name: "xmark"; size: 11; color: PelloraColor.inkMuted }
                    }
                    PelloraFocusRing { controlRadius: 13 }
                }
            }
        }
        PelloraDivider {}

        // 3. Form.
        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: form.implicitHeight + 44
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: PelloraScrollBar { policy: T.ScrollBar.AlwaysOn }
            PelloraFocusScroller { flickable: scroller }

            ColumnLayout {
                id: form
                x: 22
                y: 22
                width: scroller.width - 44
                spacing: 20

                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    PelloraSectionLabel { text: "Keyword" }
                    SheetTextField {
                        objectName: "keywordField"
                        Layout.fillWidth: true
                        textSize: 15
                        placeholderText: "e.g. ;mail"
                        text: editor.viewModel.keyword
                        onTextEdited: editor.viewModel.keyword = text
                        Component.onCompleted: forceActiveFocus()
                    }
                }
                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    PelloraSectionLabel { text: "Name" }
                    SheetTextField {
                        objectName: "nameField"
                        Layout.fillWidth: true
                        textSize: 15
                        placeholderText: "e.g. Team email"
                        text: editor.viewModel.name
                        onTextEdited: editor.viewModel.name = text
                    }
                }
                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    PelloraSectionLabel { text: "Snippet" }
                    // A snippet may hold tab characters (indented code, a table): Tab types one, and
                    // Ctrl+Tab goes on to the next control.
                    PelloraTextArea {
                        id: expansionArea
                        objectName: "expansionEditor"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 180
                        textSize: 14
                        keepsTabs: true
                        text: editor.viewModel.expansion
                        onTextChanged: if (text !== editor.viewModel.expansion) editor.viewModel.expansion = text
                        Text {
                            objectName: "prompt"
                            x: 13
                            y: 16
                            visible: editor.viewModel.expansion.length === 0 && !expansionArea.preeditText
                            text: "Type your snippet content here…\nUse line breaks for paragraphs."
                            color: Qt.rgba(PelloraColor.inkMuted.r, PelloraColor.inkMuted.g, PelloraColor.inkMuted.b, 0.7)
                            font: expansionArea.font
                        }
                    }
                    RowLayout {
                        spacing: 4
                        Repeater {
                            model: editor.viewModel.placeholders
                            delegate: PlaceholderButton {
                                required property string modelData
                                objectName: "placeholder_" + modelData
                                text: modelData
                                onClicked: editor.viewModel.insertPlaceholder(modelData)
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
                RowLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    PelloraSymbol {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 2
                        name: "info.circle"
                        size: 10
                        color: PelloraColor.inkMuted
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Include dynamic placeholders like {clipboard} for context. Line breaks are preserved."
                        wrapMode: Text.Wrap
                        color: PelloraColor.inkMuted
                        font.family: PelloraFont.systemFamily
                        font.pointSize: PelloraFont.points(11)
                    }
                }
            }
        }
        PelloraDivider {}

        // 5. Footer.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 28
            color: PelloraColor.canvas
            RowLayout {
                id: footer
                x: 22
                y: 14
                width: parent.width - 44
                TextLinkButton {
                    objectName: "deleteButton"
                    visible: editor.viewModel.showsDelete
                    text: "Delete snippet"
                    tint: PelloraColor.danger
                    labelSize: 12
                    onClicked: editor.viewModel.deleteSnippet()
                }
                Item { Layout.fillWidth: true }
                PelloraGhostButtonStyle {
                    objectName: "cancelButton"
                    text: "Cancel"
                    onClicked: editor.viewModel.cancel()
                }
                PelloraPrimaryButtonStyle {
                    objectName: "saveButton"
                    text: "Save snippet"
                    enabled: editor.viewModel.canSave
                    opacity: enabled ? 1 : 0.4
                    onClicked: editor.viewModel.save()
                }
            }
        }
    }
}
