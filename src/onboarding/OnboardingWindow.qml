import QtQuick

// The first-run window: a fixed 1100 × 700 white window around the onboarding's root view.
Window {
    id: root
    required property var viewModel

    width: 1100
    height: 700
    minimumWidth: 1100
    maximumWidth: 1100
    minimumHeight: 700
    maximumHeight: 700
    color: "white"
    title: ""

    OnboardingView {
        anchors.fill: parent
        viewModel: root.viewModel
    }
}
