import QtQuick

// Skip: grey text, no background.
OnboardingButton {
    objectName: "skipButton"
    width: 80
    height: 40
    label: "Skip"
    color: "transparent"
    textColor: Qt.rgba(0.5, 0.5, 0.5, 1)
}
