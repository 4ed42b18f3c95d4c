import QtQuick

// Page 7: what the user has learnt, six features and the gestures that start them; Get Started ends the
// onboarding.
Rectangle {
    id: page
    required property var viewModel
    readonly property string key: viewModel.dictationKeyLabel
    color: Qt.rgba(0.97, 0.97, 0.98, 1)

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -40
        width: parent.width
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            bottomPadding: 28
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "You're all set!"
                font.pixelSize: 36
                font.bold: true
                color: "black"
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Text {
                    anchors.baseline: ready.baseline
                    text: "tevu"
                    font.family: page.viewModel.assets.serifFamily
                    font.italic: true
                    font.pixelSize: 27
                    color: "black"
                }
                Text { id: ready; text: "is ready to use anywhere"; font.pixelSize: 20; color: "black" }
            }
        }
        Column {
            x: 80
            width: parent.width - 160
            spacing: 16
            bottomPadding: 28
            Repeater {
                model: [
                    [["mic.fill", "Voice Typing", "Hold or tap " + page.key, "Hold to dictate, tap for hands-free"],
                     ["character.bubble", "Translate", page.viewModel.dictationChord("shift"), "Speak, get it in your 2nd language"],
                     ["bubble.left.fill", "Quick Ask", page.viewModel.dictationChord("control"), "Ask questions anywhere"]],
                    [["rectangle.on.rectangle.angled", "Respond", page.viewModel.dictationChord("option"), "Ask about your screen, answer pasted"],
                     ["text.cursor", "Text Selection", "Select any text", "Rewrite, translate, or explain"],
                     ["magnifyingglass", "Spotlight", "Ctrl Space", "Search, snippets, and utilities"]]
                ]
                Row {
                    id: cardRow
                    required property var modelData
                    width: parent.width
                    spacing: 16
                    Repeater {
                        model: cardRow.modelData
                        FinalFeatureCard {
                            required property var modelData
                            width: (cardRow.width - 32) / 3
                            icon: modelData[0]
                            title: modelData[1]
                            shortcut: modelData[2]
                            description: modelData[3]
                        }
                    }
                }
            }
        }
        OnboardingButton {
            objectName: "getStartedButton"
            isDefault: true
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 48
            radius: 24
            label: "Get Started"
            fontSize: 16
            color: "black"
            onClicked: page.viewModel.finish()
        }
    }

    FinalAppIconsRow {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        assets: page.viewModel.assets
        iconNames: ["slack", "gmail", "docs", "figma", "vscode", "obsidian", "cursor", "notion", "linear", "imessage", "zoom"]
    }
}
