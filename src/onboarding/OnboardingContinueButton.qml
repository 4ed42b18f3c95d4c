import QtQuick

// Continue (or Next, Finish): white text on black; dimmed or greyed while it may not be used.
OnboardingButton {
    objectName: "continueButton"
    property bool greyWhenInactive: false
    isDefault: true
    width: 120
    height: 40
    label: "Continue"
    color: greyWhenInactive && !active ? Qt.rgba(0.9, 0.9, 0.9, 1) : Qt.rgba(0, 0, 0, active ? 1.0 : 0.35)
    textColor: greyWhenInactive && !active ? Qt.rgba(0.6, 0.6, 0.6, 1) : "white"
}
