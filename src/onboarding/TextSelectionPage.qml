import QtQuick
import Pellora

// Page 5: select text in the sample document; the first selection shows the real selection bubble beside
// the window and pops the pill in above the document.
Row {
    id: page
    required property var viewModel
    property var model: null
    Component.onCompleted: model = viewModel.page
    readonly property bool completed: viewModel.textSelectionCompleted

    OnboardingColumn {
        height: page.height
        OnboardingHeader { y: 40; icon: page.viewModel.assets.appIcon }
        Column {
            anchors.bottom: parent.bottom
            width: parent.width
            Row {
                spacing: 10
                PelloraSymbol { anchors.verticalCenter: parent.verticalCenter; name: "cursorarrow.and.square.on.square.dashed"; size: 20; color: Qt.rgba(0.29, 0.31, 0.41, 1) }
                Text { text: "Text Selection"; font.pixelSize: 26; font.bold: true; color: Qt.rgba(0.09, 0.09, 0.09, 1) }
            }
            Text {
                width: parent.width
                topPadding: 6
                bottomPadding: 20
                wrapMode: Text.WordWrap
                text: "Highlight any text on the right and tevu will instantly appear with actions."
                font.pixelSize: 13
                color: Qt.rgba(0.52, 0.52, 0.56, 1)
            }
            Column {
                width: parent.width
                spacing: 10
                DictationStepRow { number: 1; bold: "Select"; trailing: " a sentence or phrase." }
                DictationStepRow { number: 2; bold: "tevu appears"; trailing: " near your cursor." }
                DictationStepRow { number: 3; bold: "Choose an action"; trailing: " to rewrite, explain, or ask." }
                DictationStepRow { number: 4; bold: "Speak what you want"; trailing: " about that information, and tevu gives the exact information you need." }
            }
            Item { width: 1; height: 14 }
            Row {
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8; height: 8; radius: 4
                    color: page.completed ? Qt.rgba(0.24, 0.67, 0.52, 1) : Qt.rgba(0.73, 0.75, 0.81, 1)
                }
                Text {
                    objectName: "selectionStatus"
                    text: page.completed ? "Selection detected. You can continue." : "Waiting for text selection..."
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Qt.rgba(0.45, 0.47, 0.54, 1)
                }
            }
            Text {
                topPadding: 10
                bottomPadding: 30
                text: "This is a demo preview. Full text actions work after login."
                font.pixelSize: 11
                color: Qt.rgba(0.55, 0.57, 0.62, 1)
            }
            Row {
                width: parent.width
                bottomPadding: 38
                spacing: 12
                OnboardingBackButton { id: back; onClicked: page.model.back() }
                Item { width: parent.width - back.width - skip.width - next.width - 36; height: 1 }
                OnboardingSkipButton { id: skip; onClicked: page.model.skip() }
                OnboardingContinueButton {
                    id: next
                    active: page.completed
                    onClicked: page.model.continueClicked()
                }
            }
        }
    }

    Rectangle {
        id: demo
        width: page.width - 480
        height: page.height
        color: Qt.rgba(0.96, 0.97, 0.99, 1)

        Column {
            x: 24
            y: 34
            width: parent.width - 48
            Row {
                x: 22
                topPadding: 20
                width: parent.width - 44
                Rectangle {
                    width: liveDemo.implicitWidth + 16
                    height: liveDemo.implicitHeight + 8
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.9)
                    Text { id: liveDemo; anchors.centerIn: parent; text: "Live Demo"; font.pixelSize: 11; font.weight: Font.DemiBold; color: Qt.rgba(0.22, 0.25, 0.34, 1) }
                }
                Item { width: parent.width - liveDemo.implicitWidth - 16 - hint.implicitWidth; height: 1 }
                Text { id: hint; text: "Select text to trigger tevu"; font.pixelSize: 11; font.weight: Font.Medium; color: Qt.rgba(0.48, 0.5, 0.58, 1) }
            }
            Item {
                width: parent.width
                height: 380 + 14 + 22
                Rectangle {
                    x: 22
                    y: 14
                    width: parent.width - 44
                    height: 380
                    radius: 18
                    color: "white"
                    border.width: 1
                    border.color: Qt.rgba(0.88, 0.88, 0.9, 1)
                    clip: true
                    Flickable {
                        id: scroller
                        anchors.fill: parent
                        anchors.margins: 1
                        contentWidth: width
                        contentHeight: document.height
                        boundsBehavior: Flickable.StopAtBounds
                        interactive: false
                        TextEdit {
                            id: document
                            objectName: "sampleDocument"
                            width: scroller.width
                            padding: 16
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WordWrap
                            font.pixelSize: 14
                            color: "black"
                            selectionColor: Qt.rgba(0.7, 0.82, 1, 1)
                            selectedTextColor: "black"
                            text: page.model ? page.model.sampleText : ""
                            onSelectedTextChanged: if (page.model) page.model.selection = selectedText
                        }
                        WheelHandler {
                            onWheel: (event) => scroller.contentY = Math.max(0, Math.min(scroller.contentHeight - scroller.height, scroller.contentY - event.angleDelta.y / 2))
                        }
                    }
                }
            }
        }

        HeroPillAnimationView {
            objectName: "topPill"
            readonly property bool shown: page.model ? page.model.showTopPill : false
            width: 168
            height: 58
            x: (demo.width - width) / 2
            y: (demo.height - height) / 2 + (shown ? -170 : -194)
            scale: shown ? 1.0 : 0.78
            opacity: shown ? 1 : 0
            enabled: false
            animation: page.model ? page.model.pill : null
            icon: page.viewModel.assets.appIcon
            Behavior on y { SpringAnimation { spring: 3; damping: 0.35 } }
            Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.OutBack } }
            Behavior on opacity { NumberAnimation { duration: 250 } }
        }
    }
}
