import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The figures card at the top of Home: the wordmark and the voice mode, words dictated, pace and time
// saved over the background picture, and how to start (the dictation key) with the documentation link.
Item {
    id: hero

    required property var viewModel

    implicitHeight: 300
    Layout.fillWidth: true

    readonly property color softWhite: Qt.rgba(1, 1, 1, 0.85)

    // Drawn in C++ at the card's size: the picture, the darkening gradient and the rounded corners.
    SettingsPicture {
        objectName: "background"
        anchors.fill: parent
        kind: "hero"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "tevu"
                color: "white"
                font.family: PelloraFont.serifFamily
                font.italic: true
                font.pointSize: PelloraFont.points(32)
                Layout.alignment: Qt.AlignBaseline
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "modePill"
                implicitWidth: pill.implicitWidth + 24
                implicitHeight: pill.implicitHeight + 14
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.16)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.35)
                Row {
                    id: pill
                    anchors.centerIn: parent
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: "white"
                    }
                    Text {
                        objectName: "modeName"
                        text: hero.viewModel.modeName + " mode"
                        color: "white"
                        font.family: PelloraFont.systemFamily
                        font.pointSize: PelloraFont.points(12)
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 12
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 28
            ColumnLayout {
                spacing: 0
                Layout.alignment: Qt.AlignBottom
                Layout.fillWidth: true
                Text {
                    text: "Words dictated"
                    color: hero.softWhite
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(14)
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "totalWords"
                    text: hero.viewModel.totalWordsText
                    color: "white"
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(76)
                    font.weight: Font.Bold
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: PelloraFont.points(38)
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                }
            }
            Repeater {
                model: [{"value": hero.viewModel.paceText, "label": "words / min", "name": "pace"},
                        {"value": hero.viewModel.timeSavedText, "label": "time saved", "name": "timeSaved"}]
                delegate: ColumnLayout {
                    required property var modelData
                    spacing: 2
                    Layout.alignment: Qt.AlignBottom
                    Text {
                        objectName: modelData.name
                        text: modelData.value
                        color: "white"
                        font.family: PelloraFont.systemFamily
                        font.pointSize: PelloraFont.points(36)
                        font.weight: Font.DemiBold
                        Layout.alignment: Qt.AlignRight
                    }
                    Text {
                        text: modelData.label
                        color: hero.softWhite
                        font.family: PelloraFont.systemFamily
                        font.pointSize: PelloraFont.points(13)
                        font.weight: Font.Medium
                        Layout.alignment: Qt.AlignRight
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            implicitHeight: 1
            color: Qt.rgba(1, 1, 1, 0.22)
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                text: "Press"
                color: Qt.rgba(1, 1, 1, 0.8)
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(12.5)
            }
            Rectangle {
                implicitWidth: keyCap.implicitWidth + 12
                implicitHeight: keyCap.implicitHeight + 5
                radius: 4
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.4)
                Text {
                    id: keyCap
                    objectName: "dictationKey"
                    anchors.centerIn: parent
                    text: hero.viewModel.dictationKey
                    color: "white"
                    font.family: PelloraFont.monospacedFamily
                    font.pointSize: PelloraFont.points(10.5)
                    font.weight: Font.Medium
                }
            }
            Text {
                text: "anywhere \u2014 dictate, command, translate, rewrite."
                color: Qt.rgba(1, 1, 1, 0.8)
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(12.5)
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Rectangle {
                objectName: "learnHow"
                implicitWidth: learnLabel.implicitWidth + 32
                implicitHeight: learnLabel.implicitHeight + 18
                radius: height / 2
                color: Qt.rgba(1, 1, 1, learnArea.pressed ? 0.26 : 0.16)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.35)
                Text {
                    id: learnLabel
                    anchors.centerIn: parent
                    text: "Learn how it works"
                    color: "white"
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12.5)
                    font.weight: Font.DemiBold
                }
                PelloraPressArea {
                    id: learnArea
                    anchors.fill: parent
                    radius: height / 2
                    onActivated: hero.viewModel.openDocumentation()
                }
            }
        }
    }
}
