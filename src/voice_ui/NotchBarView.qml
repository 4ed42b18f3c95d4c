import QtQuick

// Five bars that rest as dots, rise with the level into narrower capsules and sway, amber while the
// microphone warms up and red until a voice is heard. Drawn from a NotchBarAnimation, advanced by the
// display's frames.
Row {
    id: row

    required property var manager
    property bool isAnimating: false
    property real audioLevel: 0
    property bool isWarmingUp: false
    property bool isAwaitingVoice: false
    readonly property var bars: manager.makeBarState()

    spacing: 3
    height: 30

    Component.onCompleted: bars.setUpBars()
    onIsAnimatingChanged: bars.animatingChanged(isAnimating)

    FrameAnimation {
        running: row.visible
        onTriggered: row.bars.frame(frameTime, row.isAnimating, row.audioLevel)
    }

    Repeater {
        model: 5
        Item {
            objectName: "notchBar" + index
            width: 8
            height: row.height
            opacity: (row.bars.revision, row.bars.barOpacity(index, row.isAnimating, row.audioLevel,
                                                                row.isWarmingUp))

            Rectangle {
                anchors.centerIn: parent
                width: (row.bars.revision, row.bars.barWidth(index, row.isAnimating))
                height: (row.bars.revision, row.bars.barHeight(index, row.isAnimating))
                radius: width / 2
                color: (row.bars.revision, row.bars.barFill(index, row.isAnimating, row.audioLevel,
                                                              row.isWarmingUp, row.isAwaitingVoice))
            }
        }
    }
}
