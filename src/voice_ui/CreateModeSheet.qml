import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Pellora
import Tevu.VoiceUi

// The "New mode" sheet (CreateModeSheet): a name and formatting instructions, with three examples that
// fill the instructions in. "Save" is enabled once both are typed.
Rectangle {
    id: sheet

    required property var viewModel

    implicitWidth: 470
    implicitHeight: 520
    color: PelloraColor.surface

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SheetHeader {
            title: "New mode"
            leadingTitle: "Cancel"
            onLeadingClicked: sheet.viewModel.cancel()
            PelloraPrimaryButtonStyle {
                objectName: "saveButton"
                text: "Save"
                enabled: sheet.viewModel.canSave
                opacity: enabled ? 1 : 0.4
                onClicked: sheet.viewModel.save()
            }
        }

        Flickable {
            id: formScroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: form.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: PelloraScrollBar {}
            PelloraFocusScroller { flickable: formScroller }

            ColumnLayout {
                id: form
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 20

                ColumnLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    PelloraSectionLabel { text: "Mode name" }
                    SheetTextField {
                        objectName: "nameField"
                        Layout.fillWidth: true
                        padding: 12
                        textSize: 14
                        placeholderText: "e.g., Meeting Notes"
                        text: sheet.viewModel.modeName
                        onTextEdited: sheet.viewModel.modeName = text
                        Component.onCompleted: forceActiveFocus()
                    }
                }

                ColumnLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    PelloraSectionLabel { text: "Formatting instructions" }
                    Text {
                        text: "Describe how the transcription should be formatted. This guides the AI."
                        color: PelloraColor.inkMuted
                        font.family: PelloraFont.systemFamily
                        font.pointSize: PelloraFont.points(11.5)
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    // Tab goes on to the examples: an instruction needs no tab character.
                    PelloraTextArea {
                        objectName: "instructionsEditor"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 150
                        text: sheet.viewModel.modePrompt
                        onTextChanged: if (text !== sheet.viewModel.modePrompt) sheet.viewModel.modePrompt = text
                    }
                }

                ColumnLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    PelloraSectionLabel { text: "Examples" }
                    Repeater {
                        model: sheet.viewModel.examples
                        delegate: ExamplePromptButton {
                            required property var modelData
                            required property int index
                            objectName: "example_" + index
                            title: modelData.title
                            prompt: modelData.prompt
                            onTap: sheet.viewModel.useExample(index)
                        }
                    }
                }
            }
        }
    }
}
