import QtQuick

// Back: a white capsule with a chevron, outlined in black at 15 %.
OnboardingButton {
    objectName: "backButton"
    width: 100
    height: 40
    label: "Back"
    symbol: "chevron.left"
    textColor: "black"
    color: "white"
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.15)
}
