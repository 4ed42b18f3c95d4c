import QtQuick

// Page 3: how the user writes casual messages; Continue stores the style and picks the voice mode.
Rectangle {
    id: page
    required property var viewModel
    property var model: null
    Component.onCompleted: model = viewModel.page
    color: Qt.rgba(0.98, 0.98, 0.99, 1)

    Row {
        x: 32
        y: 24
        spacing: 8
        Image {
            width: 22
            height: 22
            source: page.viewModel.assets.appIcon
            sourceSize: Qt.size(44, 44)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text { text: "tevu"; font.pixelSize: 22; font.weight: Font.DemiBold; color: Qt.rgba(0.1, 0.11, 0.15, 1) }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24 + 26 + 20
        spacing: 0
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 7
            Repeater {
                model: ["imessage", "slack", "gmail"]
                AppIconChip { required property string modelData; assets: page.viewModel.assets; name: modelData }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 12
            textFormat: Text.RichText
            color: Qt.rgba(0.1, 0.11, 0.15, 1)
            font.pixelSize: 38
            font.bold: true
            text: "How do you <span style=\"font-family:'" + page.viewModel.assets.serifFamily
                  + "'; font-size:46px; font-style:italic; font-weight:400\">write</span>?"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 6
            text: "tevu personalizes and learns your tone for messaging friends."
            font.pixelSize: 13
            color: Qt.rgba(0.4, 0.4, 0.4, 1)
        }
        Item { width: 1; height: 18 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Repeater {
                model: page.model ? page.model.cards : []
                MessageStyleCard {
                    required property var modelData
                    objectName: "styleCard_" + modelData.style
                    title: modelData.title
                    subtitle: modelData.subtitle
                    bubbleText: modelData.bubbleText
                    selected: page.model && page.model.selectedStyle === modelData.style
                    onChosen: page.model.select(modelData.style)
                }
            }
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        spacing: 12
        OnboardingBackButton { onClicked: page.model.back() }
        OnboardingContinueButton { onClicked: page.model.continueClicked() }
    }
}
