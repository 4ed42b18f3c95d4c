import QtQuick
import Pellora

// Page 6: three looping clips of the command bar with their captions; Next waits 3 s after each change.
Rectangle {
    id: page
    required property var viewModel
    property var model: null
    property bool videoAppeared: false
    Component.onCompleted: {
        model = viewModel.page
        appear.start()
    }
    readonly property int tab: viewModel.spotlightVideoTab
    readonly property var clips: model ? model.clips : []
    readonly property bool nextEnabled: viewModel.spotlightNextEnabled
    color: Qt.rgba(0.97, 0.97, 0.98, 1)

    Timer { id: appear; interval: 100; onTriggered: page.videoAppeared = true }

    OnboardingHeader { x: 50; y: 28; icon: page.viewModel.assets.appIcon }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 28 + 24 + 14
        width: parent.width
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Spotlight Search"
                font.pixelSize: 28
                font.bold: true
                color: Qt.rgba(0.09, 0.09, 0.09, 1)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Text { anchors.verticalCenter: parent.verticalCenter; text: "Press"; font.pixelSize: 15; color: Qt.rgba(0.45, 0.45, 0.5, 1) }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: keyText.implicitWidth + 20
                    height: keyText.implicitHeight + 8
                    radius: 6
                    color: "white"
                    border.width: 1
                    border.color: Qt.rgba(0, 0, 0, 0.08)
                    Text { id: keyText; anchors.centerIn: parent; text: "Ctrl Space"; font.pixelSize: 13; font.weight: Font.DemiBold; color: "black" }
                }
                Text { anchors.verticalCenter: parent.verticalCenter; text: "to access everything instantly"; font.pixelSize: 15; color: Qt.rgba(0.45, 0.45, 0.5, 1) }
            }
        }
        Item { width: 1; height: 18 }
        SpotlightVideoClip {
            objectName: "clip"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 360
            width: height * 167 / 108
            player: page.model ? page.model.clip : null
            symbol: page.clips.length > 0 ? page.clips[page.tab].icon : ""
            opacity: page.videoAppeared ? 1 : 0
            scale: page.videoAppeared ? 1 : 0.96
            Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.OutQuad } }
            Behavior on scale { NumberAnimation { duration: 500; easing.type: Easing.OutQuad } }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 14
            spacing: 8
            Repeater {
                model: page.clips.length
                Rectangle {
                    required property int index
                    objectName: "dot_" + index
                    width: 8; height: 8; radius: 4
                    color: Qt.rgba(0, 0, 0, index === page.tab ? 1 : 0.15)
                    PelloraPressArea { anchors.fill: parent; anchors.margins: -4; radius: 8; onActivated: page.model.selectClip(index) }
                }
            }
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 12
            spacing: 5
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                PelloraSymbol { anchors.verticalCenter: parent.verticalCenter; name: page.clips.length > 0 ? page.clips[page.tab].icon : ""; size: 14; color: Qt.rgba(0, 0.48, 1, 1) }
                Text {
                    objectName: "clipTitle"
                    text: page.clips.length > 0 ? page.clips[page.tab].title : ""
                    font.pixelSize: 16; font.weight: Font.DemiBold; color: Qt.rgba(0.09, 0.09, 0.09, 1)
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 700)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: page.clips.length > 0 ? page.clips[page.tab].description : ""
                font.pixelSize: 13
                color: Qt.rgba(0.52, 0.52, 0.56, 1)
            }
        }
    }

    Row {
        x: 50
        width: parent.width - 100
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        spacing: 12
        OnboardingBackButton { id: back; onClicked: page.model.back() }
        Item { width: parent.width - back.width - next.width - watch.width - 36; height: 1 }
        Text {
            id: watch
            anchors.verticalCenter: parent.verticalCenter
            text: "Watch the clip..."
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Qt.rgba(0.6, 0.6, 0.65, 1)
            opacity: page.nextEnabled ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 250 } }
        }
        OnboardingContinueButton {
            id: next
            objectName: "nextButton"
            label: page.tab < page.clips.length - 1 ? "Next" : "Finish"
            active: page.nextEnabled
            Behavior on color { ColorAnimation { duration: 400 } }
            onClicked: page.model.next()
        }
    }
}
