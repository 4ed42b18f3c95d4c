import QtQuick

// The notch panel's expanded form: icon and bars in one row, 36 high.
NotchContentView {
    icon: manager.currentIcon
    isAnimating: manager.isAnimating
    audioLevel: manager.currentAudioLevel
    isWarmingUp: manager.isWarmingUp
    isAwaitingVoice: manager.isAwaitingVoice
    implicitHeight: 36
}
