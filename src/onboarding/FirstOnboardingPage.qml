import QtQuick

// Page 0, the welcome: what tevu is for, the animated pill, Continue and the applications it works in.
Rectangle {
    id: page
    required property var viewModel
    property var model: null
    Component.onCompleted: model = viewModel.page

    gradient: Gradient {
        GradientStop { position: 0; color: "white" }
        GradientStop { position: 1; color: Qt.rgba(0.98, 0.99, 1.0, 1) }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0
        Item { width: 1; height: 58 }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Text {
                objectName: "welcomeTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 1000
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.RichText
                color: Qt.rgba(0.1, 0.11, 0.15, 1)
                font.pixelSize: 44
                font.bold: true
                lineHeight: 1.07
                text: "Use your <span style=\"font-family:'" + page.viewModel.assets.serifFamily
                      + "'; font-size:53px; font-style:italic; font-weight:400\">voice</span> to do more than typing"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 720)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Speak to write, edit, translate, and run actions instantly in any app."
                font.pixelSize: 19
                color: Qt.rgba(0.4, 0.42, 0.48, 1)
            }
        }
        Item { width: 1; height: 38 }
        HeroPillAnimationView {
            objectName: "welcomePill"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 153
            height: 55
            animation: page.model ? page.model.pill : null
            icon: page.viewModel.assets.appIcon
        }
        Item { width: 1; height: 38 }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            OnboardingButton {
                objectName: "continueButton"
                isDefault: true
                anchors.horizontalCenter: parent.horizontalCenter
                width: 140
                height: 48
                radius: 24
                label: "Continue"
                fontSize: 16
                textColor: "black"
                color: "white"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.2)
                onClicked: page.viewModel.nextPage()
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Takes about 2 minutes"
                font.pixelSize: 13
                color: Qt.rgba(0.5, 0.52, 0.58, 1)
            }
        }
    }

    AppIconsRow {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        assets: page.viewModel.assets
        iconNames: ["slack", "gmail", "docs", "figma", "git", "linear", "dia", "imessage", "notes", "notion", "zoom"]
    }
}
