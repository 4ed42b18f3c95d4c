import QtQuick
import Pellora

// Page 4: dictation through the real dictation path, one tab at a time (Messages, Email, Notes).
Row {
    id: page
    required property var viewModel
    property var model: null
    Component.onCompleted: model = viewModel.page
    readonly property string key: viewModel.dictationKeyLabel

    OnboardingColumn {
        height: page.height
        Column {
            width: parent.width
            OnboardingHeader { topPadding: 40; height: 64; icon: page.viewModel.assets.appIcon }
            Text {
                topPadding: 24
                text: "Dictation Mode"
                font.pixelSize: 26
                font.bold: true
                color: Qt.rgba(0.09, 0.09, 0.09, 1)
            }
            Text {
                topPadding: 6
                bottomPadding: 24
                text: "Try dictating the message on the right."
                font.pixelSize: 13
                color: Qt.rgba(0.52, 0.52, 0.56, 1)
            }
            Column {
                width: parent.width
                spacing: 10
                DictationStepRowWithFn { number: 1; key: page.key }
                DictationStepRow { number: 2; bold: "Speak"; trailing: " your message." }
                DictationStepRow { number: 3; bold: "Release the key"; trailing: " to insert spoken text." }
                DictationStepRow { number: 4; bold: "Or tap " + page.key; trailing: " to go hands-free — tap again to finish." }
            }
            Row {
                topPadding: 16
                spacing: 6
                PelloraSymbol { y: 2; name: "mic.fill"; size: 10; color: Qt.rgba(0.52, 0.52, 0.56, 1) }
                Text {
                    width: 320
                    wrapMode: Text.WordWrap
                    font.pixelSize: 11
                    color: Qt.rgba(0.52, 0.52, 0.56, 1)
                    text: "tevu uses your computer's built-in microphone — instant start and best accuracy. External and "
                          + "Bluetooth mics take a moment to wake up: wait while the bars pulse amber, and speak once "
                          + "they turn white. You can switch mics in Settings."
                }
            }
            Item { width: 1; height: 14 }
            OnboardingHelpLink {
                label: "Check Keyboard Settings"
                onClicked: page.viewModel.openKeyboardSettings()
            }
        }
        Row {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 38
            width: parent.width
            spacing: 12
            OnboardingBackButton { id: back; onClicked: page.model.back() }
            Item { width: parent.width - back.width - skip.width - next.width - 36; height: 1 }
            OnboardingSkipButton { id: skip; onClicked: page.model.skip() }
            OnboardingContinueButton {
                id: next
                active: page.model ? page.model.continueEnabled : false
                onClicked: page.model.continueClicked()
            }
        }
    }

    Rectangle {
        width: page.width - 480
        height: page.height
        color: Qt.rgba(0.96, 0.97, 0.99, 1)
        Column {
            x: 24
            y: 50
            width: parent.width - 48
            spacing: 10
            Row {
                spacing: 10
                Repeater {
                    model: [
                        { title: "Messages", symbol: "message.fill", tint: Qt.rgba(0.2, 0.78, 0.35, 1) },
                        { title: "Email", symbol: "envelope.fill", tint: Qt.rgba(0, 0.48, 1, 1) },
                        { title: "Notes", symbol: "note.text", tint: Qt.rgba(1, 0.58, 0, 1) }
                    ]
                    Rectangle {
                        id: tab
                        required property var modelData
                        required property int index
                        readonly property bool unlocked: index === 0 || (page.model !== null && (index === 1 ? page.model.hasCompletedMessagesTab : page.model.hasCompletedEmailTab))
                        readonly property bool selected: page.model !== null && page.model.selectedTab === index
                        readonly property color locked: Qt.rgba(0.7, 0.72, 0.78, 1)
                        objectName: "tab_" + modelData.title
                        width: tabRow.implicitWidth + 24
                        height: tabRow.implicitHeight + 14
                        radius: 10
                        color: selected ? "white" : "transparent"
                        opacity: index === 0 || unlocked ? 1.0 : 0.5
                        Row {
                            id: tabRow
                            anchors.centerIn: parent
                            spacing: 6
                            PelloraSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: tab.modelData.symbol
                                size: 11
                                color: tab.unlocked ? tab.modelData.tint : tab.locked
                            }
                            Text {
                                text: tab.modelData.title
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: tab.selected ? Qt.rgba(0.12, 0.14, 0.19, 1)
                                                    : (tab.unlocked ? Qt.rgba(0.5, 0.53, 0.6, 1) : tab.locked)
                            }
                        }
                        PelloraPressArea {
                            anchors.fill: parent
                            radius: parent.radius
                            enabled: tab.unlocked
                            onActivated: page.model.selectTab(tab.index)
                        }
                    }
                }
            }
            DictationEditorCard {
                objectName: "editorCard"
                width: parent.width
                key: page.key
                selectedTab: page.model ? page.model.selectedTab : 0
                transcriptionText: page.model ? page.model.currentText : ""
                sampleMessage: page.model ? page.model.currentSample : ""
            }
        }
    }
}
