import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The Shortcuts tab (ShortcutsSettingsView): the dictation key, the force-bubble modifier, the action
// shortcuts with their reset, and the bubble menu's order editor.
ColumnLayout {
    id: page

    required property var viewModel

    spacing: 0

    component Heading: PelloraSectionLabel {
        Layout.bottomMargin: 10
    }
    component SettingsCard: PelloraCard {
        Layout.fillWidth: true
        Layout.bottomMargin: 22
        fill: PelloraColor.canvas
        radius: 12
    }

    Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Customize keyboard shortcuts for voice input and actions."
        color: PelloraColor.inkMuted
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(13.5)
        Layout.bottomMargin: 22
    }

    Heading { text: "Dictation key" }
    SettingsCard {
        objectName: "dictationKeyCard"
        PelloraSettingsRow {
            anchors.fill: parent
            title: "Dictation key"
            subtitle: "Hold to dictate, tap for hands-free; with Super, Shift or Alt for the other voice modes"
            isLast: true
            SettingsPicker {
                objectName: "dictationKeyPicker"
                options: page.viewModel.dictationKeyChoices
                currentIndex: page.viewModel.dictationKeyIndex
                onActivated: index => page.viewModel.selectDictationKey(index)
            }
        }
    }

    Heading { text: "Force bubble menu" }
    SettingsCard {
        objectName: "modifierCard"
        PelloraSettingsRow {
            anchors.fill: parent
            title: "Modifier key"
            subtitle: "Key to force show menu in stubborn apps"
            isLast: true
            SettingsPicker {
                objectName: "modifierPicker"
                options: page.viewModel.modifierChoices
                currentIndex: page.viewModel.bruteForceModifierIndex
                onActivated: index => page.viewModel.selectBruteForceModifier(index)
            }
        }
    }

    Heading { text: "Keyboard shortcuts" }
    SettingsCard {
        objectName: "shortcutsCard"
        Layout.bottomMargin: 10
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            Repeater {
                model: page.viewModel.shortcutRows
                delegate: ShortcutRow {
                    required property var modelData
                    required property int index
                    objectName: "shortcutRow_" + index
                    symbol: modelData.symbol
                    title: modelData.title
                    description: modelData.description
                    chord: modelData.chord
                    isRecording: modelData.isRecording
                    message: modelData.message
                    isLast: modelData.isLast
                    onPillClicked: page.viewModel.toggleRecording(index, page.Window.window)
                }
            }
        }
    }
    Text {
        objectName: "recordingMessage"
        visible: text !== ""
        // While a pill waits, how to answer it (what went wrong with a chord is on its row).
        text: page.viewModel.recording ? "Press the new chord, or Escape to keep the shortcut as it is." : ""
        color: PelloraColor.inkMuted
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(11.5)
        Layout.bottomMargin: 10
    }
    Item {
        objectName: "resetButton"
        implicitWidth: resetRow.implicitWidth
        implicitHeight: resetRow.implicitHeight
        Layout.bottomMargin: 28
        Row {
            id: resetRow
            spacing: 5
            opacity: resetArea.pressed ? 0.6 : 1
            PelloraSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.counterclockwise"
                size: 11
                width: 12
                height: 12
                color: PelloraColor.inkMuted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Reset all to defaults"
                color: PelloraColor.inkMuted
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(11.5)
            }
        }
        PelloraPressArea {
            id: resetArea
            anchors.fill: parent
            radius: 3
            onActivated: page.viewModel.resetAllToDefaults()
        }
    }

    BubbleMenuSection {
        objectName: "bubbleMenuSection"
        Layout.fillWidth: true
        viewModel: page.viewModel
    }
}
