import QtQuick

// Page 1: the microphone, accessibility and screen-capture permissions, re-read every second; Continue
// waits for all three. On the right, a picture of the accessibility request.
Row {
    id: page
    required property var viewModel
    property var model: null
    Component.onCompleted: {
        model = viewModel.page
        if (model)
            model.startPermissionPolling()
    }
    readonly property bool allGranted: model ? model.allPermissionsGranted : false

    OnboardingColumn {
        height: page.height
        Column {
            width: parent.width
            OnboardingHeader { topPadding: 40; height: 64; icon: page.viewModel.assets.appIcon }
            Text {
                topPadding: 24
                text: "Set Up Permissions"
                font.pixelSize: 26
                font.bold: true
                color: Qt.rgba(0.09, 0.09, 0.09, 1)
            }
            Text {
                width: parent.width
                topPadding: 6
                bottomPadding: 24
                wrapMode: Text.WordWrap
                text: "tevu needs a few permissions to work seamlessly across all your apps."
                font.pixelSize: 13
                color: Qt.rgba(0.52, 0.52, 0.56, 1)
            }
            Column {
                width: parent.width
                spacing: 10
                PermissionTile {
                    objectName: "microphoneTile"
                    icon: "mic.fill"
                    title: "Microphone Access"
                    description: "Record audio while you hold or tap " + page.viewModel.dictationKeyLabel
                    isGranted: page.model ? page.model.microphoneGranted : false
                    onRequested: page.model.requestMicrophonePermission()
                }
                PermissionTile {
                    objectName: "accessibilityTile"
                    icon: "figure.and.child.holdinghands"
                    title: "Accessibility Access"
                    description: "Insert text and perform actions in any application"
                    isGranted: page.model ? page.model.accessibilityGranted : false
                    onRequested: page.model.requestAccessibilityPermission()
                }
                PermissionTile {
                    objectName: "screenTile"
                    icon: "rectangle.inset.filled.and.person.filled"
                    title: "Screen Recording Access"
                    description: "Read selected text and understand context on your screen"
                    isGranted: page.model ? page.model.screenRecordingGranted : false
                    onRequested: page.model.requestScreenRecordingPermission()
                }
            }
            Item { width: 1; height: 14 }
            OnboardingHelpLink {
                label: "Open System Settings"
                onClicked: page.model.openPrivacySettings()
            }
        }
        Row {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 38
            spacing: 12
            OnboardingBackButton { onClicked: page.model.back() }
            OnboardingContinueButton {
                greyWhenInactive: true
                active: page.allGranted
                onClicked: page.model.continueClicked()
            }
        }
    }

    OnboardingBackdrop {
        width: page.width - 480
        height: page.height
        AccessibilityAlertMock {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 70
        }
    }
}
