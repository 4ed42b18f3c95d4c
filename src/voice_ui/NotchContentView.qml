import QtQuick

// The icon, if any, and the bars in a row.
Item {
    id: view

    required property var manager
    property var icon: ({})
    property bool isAnimating: false
    property real audioLevel: 0
    property bool isWarmingUp: false
    property bool isAwaitingVoice: false

    implicitWidth: content.implicitWidth + 2 * 12
    implicitHeight: content.implicitHeight + 2 * 6

    Row {
        id: content
        x: 12
        y: 6
        spacing: 10

        IndicatorIconView {
            anchors.verticalCenter: parent.verticalCenter
            visible: !!(view.icon.image || view.icon.symbol)
            size: 20
            fit: 20
            icon: view.icon
        }
        NotchBarView {
            anchors.verticalCenter: parent.verticalCenter
            manager: view.manager
            isAnimating: view.isAnimating
            audioLevel: view.audioLevel
            isWarmingUp: view.isWarmingUp
            isAwaitingVoice: view.isAwaitingVoice
        }
    }
}
