import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings
import Tevu.VoiceUi

// The Voice tab (VoiceSettingsView): languages, muting, voice modes, and the dictionary and learned-words
// sheets.
ColumnLayout {
    id: page

    required property var viewModel

    spacing: 0

    component Heading: PelloraSectionLabel {
        Layout.bottomMargin: 10
    }
    component Note: Text {
        color: PelloraColor.inkMuted
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(12)
    }

    Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Configure voice input language, modes, and behavior."
        color: PelloraColor.inkMuted
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(13.5)
        Layout.bottomMargin: 22
    }

    Heading { text: "Output language" }
    PelloraCard {
        objectName: "outputLanguageCard"
        Layout.fillWidth: true
        Layout.bottomMargin: 22
        fill: PelloraColor.canvas
        radius: 12
        padding: 16
        // A column, not a layout: the chips' height follows the width they get.
        Column {
            width: parent.width
            spacing: 12
            Note { text: "Transcription will be output in this language." }
            FlowLayout {
                objectName: "transcriptionLanguages"
                width: parent.width
                height: implicitHeight
                spacing: 8
                lineSpacing: 8
                Repeater {
                    model: page.viewModel.transcriptionLanguages
                    delegate: LanguageButton {
                        required property var modelData
                        objectName: "language_" + modelData.code
                        flag: modelData.flag
                        name: modelData.name
                        isSelected: modelData.isSelected
                        onSelect: page.viewModel.selectLanguage(modelData.code)
                    }
                }
            }
        }
    }

    Heading { text: "Translation mode" }
    PelloraCard {
        objectName: "translationCard"
        Layout.fillWidth: true
        Layout.bottomMargin: 22
        fill: PelloraColor.canvas
        radius: 12
        padding: 16
        Column {
            width: parent.width
            spacing: 12
            Row {
                spacing: 6
                Note { anchors.verticalCenter: parent.verticalCenter; text: "Hold" }
                PelloraKeyPill { anchors.verticalCenter: parent.verticalCenter; key: page.viewModel.dictationKey }
                Note { anchors.verticalCenter: parent.verticalCenter; text: "+"; font.pointSize: PelloraFont.points(11) }
                PelloraKeyPill { anchors.verticalCenter: parent.verticalCenter; key: "Shift" }
                Note { anchors.verticalCenter: parent.verticalCenter; text: "to output in this language." }
            }
            FlowLayout {
                objectName: "translationLanguages"
                width: parent.width
                height: implicitHeight
                spacing: 8
                lineSpacing: 8
                Repeater {
                    model: page.viewModel.translationLanguages
                    delegate: TranslationModeButton {
                        required property var modelData
                        objectName: "translation_" + (modelData.code === "" ? "none" : modelData.code)
                        flag: modelData.flag
                        name: modelData.name
                        isSelected: modelData.isSelected
                        onSelect: page.viewModel.selectTranslationLanguage(modelData.code)
                    }
                }
            }
        }
    }

    Heading { text: "Preferences" }
    PelloraCard {
        Layout.fillWidth: true
        Layout.bottomMargin: 22
        fill: PelloraColor.canvas
        radius: 12
        PelloraSettingsRow {
            anchors.fill: parent
            title: "Mute sounds"
            subtitle: "Disable voice input sound effects"
            isLast: true
            SettingsSwitch {
                objectName: "muteSwitch"
                checked: page.viewModel.soundMuted
                onToggled: page.viewModel.soundMuted = checked
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 10
        PelloraSectionLabel { text: "Voice modes" }
        Item { Layout.fillWidth: true }
        PelloraPrimaryButtonStyle {
            objectName: "newModeButton"
            text: "New mode"
            spacing: 4
            icon.source: PelloraSymbols.source("plus")
            icon.width: 11
            icon.height: 11
            onClicked: page.viewModel.newMode()
        }
    }
    ColumnLayout {
        objectName: "modeCards"
        Layout.fillWidth: true
        Layout.bottomMargin: 22
        spacing: 8
        Repeater {
            model: page.viewModel.modes
            delegate: ModeCard {
                required property var modelData
                objectName: "mode_" + modelData.id
                name: modelData.name
                icon: modelData.icon
                subtitle: modelData.subtitle
                isSelected: modelData.isSelected
                deletable: modelData.deletable
                onSelect: page.viewModel.selectMode(modelData.id)
                onRemove: page.viewModel.requestDeleteMode(modelData.id)
            }
        }
    }

    Heading { text: "Custom dictionary" }
    VoiceSheetRow {
        objectName: "dictionaryRow"
        Layout.bottomMargin: 22
        symbol: "text.book.closed"
        title: "Manage dictionary"
        subtitle: "Add names and words for better transcription accuracy."
        count: page.viewModel.dictionaryCount
        onActivated: page.viewModel.openDictionary()
    }

    Heading { text: "Learned words" }
    VoiceSheetRow {
        objectName: "learnedWordsRow"
        symbol: "wand.and.sparkles"
        title: "Words tevu learned from you"
        subtitle: "When you fix a misheard name, tevu stops getting it wrong. Stays on this computer."
        count: page.viewModel.learnedCount
        onActivated: page.viewModel.openLearnedTerms()
    }

    SheetPresenter {
        id: createModePresenter
        objectName: "createModePresenter"
        sheetModel: page.viewModel.createModeSheet
        sheet: Component { CreateModeSheet { viewModel: createModePresenter.shownModel } }
        onDismissed: page.viewModel.closeSheet()
    }
    SheetPresenter {
        id: dictionaryPresenter
        objectName: "dictionaryPresenter"
        sheetModel: page.viewModel.dictionarySheet
        sheet: Component { DictionarySheet { viewModel: dictionaryPresenter.shownModel } }
        onDismissed: page.viewModel.closeSheet()
    }
    SheetPresenter {
        id: learnedTermsPresenter
        objectName: "learnedTermsPresenter"
        sheetModel: page.viewModel.learnedTermsSheet
        sheet: Component { LearnedTermsSheet { viewModel: learnedTermsPresenter.shownModel } }
        onDismissed: page.viewModel.closeSheet()
    }
    ConfirmationDialog {
        objectName: "deleteModeConfirmation"
        title: "Delete mode"
        message: "Are you sure you want to delete this mode?"
        actionTitle: "Delete"
        shown: page.viewModel.showDeleteConfirmation
        onConfirmed: page.viewModel.confirmDelete()
        onCancelled: page.viewModel.cancelDelete()
    }
}
