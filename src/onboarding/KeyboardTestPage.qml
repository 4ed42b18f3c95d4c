import QtQuick
import Pellora

// Page 2: the dictation key, and a check that the desktop passes it on: the key lights up in the picture
// while it is held. Continue is always there.
Row {
    id: page
    required property var viewModel
    readonly property string key: viewModel.dictationKeyLabel

    OnboardingColumn {
        height: page.height
        Column {
            width: parent.width
            OnboardingHeader { topPadding: 40; height: 64; icon: page.viewModel.assets.appIcon }
            Text {
                topPadding: 24
                text: "Dictation Shortcut"
                font.pixelSize: 26
                font.bold: true
                color: Qt.rgba(0.09, 0.09, 0.09, 1)
            }
            Text {
                width: parent.width
                topPadding: 8
                wrapMode: Text.WordWrap
                textFormat: Text.StyledText
                lineHeight: 1.15
                font.pixelSize: 12
                color: Qt.rgba(0.52, 0.52, 0.56, 1)
                text: "tevu uses the <b><font color=\"#007aff\">" + page.key + "</font></b> key for voice dictation. "
                      + "Press it now to verify it works.<br><br>If the key doesn't respond (often another shortcut "
                      + "takes it), you'll need to change the system keyboard shortcut below."
            }
            Column {
                topPadding: 18
                spacing: 8
                Text { text: "Try pressing the " + page.key + " key"; font.pixelSize: 15; font.weight: Font.DemiBold; color: Qt.rgba(0.09, 0.09, 0.09, 1) }
                Text { text: "The key turns blue when detected."; font.pixelSize: 12; color: Qt.rgba(0.52, 0.52, 0.56, 1) }
            }
            Column {
                width: parent.width
                topPadding: 16
                spacing: 10
                Text { text: "Key not responding?"; font.pixelSize: 13; font.weight: Font.DemiBold; color: Qt.rgba(0.09, 0.09, 0.09, 1) }
                Text {
                    objectName: "keyboardSettingsLink"
                    text: "Change keyboard shortcut in Settings"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Qt.rgba(0, 0.48, 1, 1)
                    PelloraPressArea { anchors.fill: parent; radius: 3; onActivated: page.viewModel.openKeyboardSettings() }
                }
                Text {
                    width: parent.width
                    topPadding: 4
                    wrapMode: Text.WordWrap
                    text: "This opens your desktop's keyboard settings, where you can free the " + page.key + " key."
                    font.pixelSize: 11
                    color: Qt.rgba(0.52, 0.52, 0.56, 1)
                }
            }
        }
        Row {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 38
            spacing: 12
            OnboardingBackButton { onClicked: page.viewModel.previousPage() }
            OnboardingContinueButton { onClicked: page.viewModel.nextPage() }
        }
    }

    OnboardingBackdrop {
        width: page.width - 480
        height: page.height
        KeyboardShortcutMockView {
            objectName: "keyboardMock"
            anchors.fill: parent
            anchors.leftMargin: 36
            anchors.rightMargin: 36
            anchors.topMargin: 44
            anchors.bottomMargin: 44
            fnKeyPressed: page.viewModel.fnKeyPressed
            dictationKey: page.key
        }
    }
}
