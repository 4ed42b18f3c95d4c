import QtQuick

// The bars right of the notch, centred in a fixedWidth × fixedHeight frame.
Item {
    id: view

    required property var manager
    property real fixedWidth: 52
    property real fixedHeight: 30

    implicitWidth: fixedWidth
    implicitHeight: fixedHeight

    NotchBarView {
        anchors.centerIn: parent
        manager: view.manager
        isAnimating: view.manager.isAnimating
        audioLevel: view.manager.currentAudioLevel
        isWarmingUp: view.manager.isWarmingUp
        isAwaitingVoice: view.manager.isAwaitingVoice
    }
}
