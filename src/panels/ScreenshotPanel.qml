import QtQuick
import QtQuick.Templates as T
import Pellora

// The screenshot question panel (ScreenshotWindow): the picture with the question field on a 254-point
// card, and once expanded the results area below it, where ScreenshotWindow lays the rendered answer into
// "rendererArea", with the spinner and the follow-up bar. Every part is placed from the window's height,
// so that the card stays at the top while the panel grows downwards, and from its width, which a screen
// narrower than the panel's 680 points makes smaller.
Window {
    id: panel

    required property var viewModel
    readonly property bool dark: viewModel.isDark
    readonly property color bodyColor: dark ? Qt.rgba(0.16, 0.16, 0.17, 1) : Qt.rgba(0.96, 0.96, 0.965, 1)
    readonly property color labelColor: dark ? "white" : "#0D1117"
    readonly property color secondaryColor: dark ? Qt.rgba(0.92, 0.92, 0.96, 0.6) : Qt.rgba(0.24, 0.24, 0.26, 0.6)
    readonly property color hairlineColor: Qt.rgba(0.5, 0.5, 0.5, 0.2)
    readonly property color accent: "#0A84FF"
    readonly property color confirmed: "#34C759"
    readonly property real compactHeight: 254
    // The results area below the card and its separator.
    readonly property real resultsHeight: Math.max(0, height - compactHeight - 1)

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    width: 680
    height: compactHeight
    title: "Screenshot"

    Rectangle {
        objectName: "body"
        anchors.fill: parent
        radius: 16
        color: panel.bodyColor
        border.width: 1
        border.color: panel.hairlineColor
    }

    // The card: picture, answer buttons, separator, question field and send button.
    Item {
        id: card
        x: 0
        y: 0
        width: panel.width
        height: panel.compactHeight

        Rectangle {
            objectName: "imageFrame"
            x: 16
            y: 8
            width: panel.width - 32
            height: 184
            radius: 12
            clip: true
            color: Qt.rgba(0, 0, 0, 0.1)

            Image {
                objectName: "preview"
                anchors.fill: parent
                source: panel.viewModel.imageSource
                fillMode: Image.PreserveAspectFit
                asynchronous: false
                smooth: true
            }
        }

        PanelSymbolButton {
            objectName: "notesButton"
            visible: panel.viewModel.hasAnswerButtons
            x: panel.width - 80
            y: 168
            width: 28
            height: 24
            symbol: panel.viewModel.isNotesConfirmed ? "checkmark" : "note.text"
            accessibleName: panel.viewModel.isNotesConfirmed ? "Saved" : "Save to Notes"
            symbolColor: panel.viewModel.isNotesConfirmed ? panel.confirmed : panel.secondaryColor
            onClicked: panel.viewModel.saveToNotes()
        }
        PanelSymbolButton {
            objectName: "copyButton"
            visible: panel.viewModel.hasAnswerButtons
            x: panel.width - 50
            y: 168
            width: 28
            height: 24
            symbol: panel.viewModel.isCopyConfirmed ? "checkmark" : "doc.on.doc"
            accessibleName: panel.viewModel.isCopyConfirmed ? "Copied" : "Copy"
            symbolColor: panel.viewModel.isCopyConfirmed ? panel.confirmed : panel.secondaryColor
            onClicked: panel.viewModel.copyContent()
        }

        Rectangle {
            x: 20
            y: 199
            width: panel.width - 40
            height: 1
            color: panel.hairlineColor
        }

        // The field clips its text, and so would its ring: the ring goes round a frame of the field's size.
        Item {
            x: 20
            y: 215
            width: panel.width - 85
            height: 24

            T.TextField {
                id: inputField
                objectName: "inputField"
                anchors.fill: parent
                clip: true
                verticalAlignment: TextInput.AlignVCenter
                color: panel.labelColor
                selectionColor: panel.accent
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(16)
                text: panel.viewModel.inputText
                onTextEdited: panel.viewModel.inputText = text
                onAccepted: panel.viewModel.submitQuery()

                Text {
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    visible: inputField.text.length === 0
                    text: "Ask about this screenshot..."
                    color: panel.secondaryColor
                    font: inputField.font
                }
            }
            // The caret shows the focus; the ring only where Tab brought it.
            PelloraFocusRing {
                control: inputField
                controlRadius: 4
                onlyFromKeyboard: true
            }
        }

        PanelSymbolButton {
            objectName: "sendButton"
            x: panel.width - 46
            y: 209
            width: 36
            height: 36
            radius: 18
            fill: panel.accent
            symbol: "arrow.up"
            symbolSize: 14
            symbolColor: "white"
            accessibleName: "Send"
            onClicked: panel.viewModel.submitQuery()
        }
    }

    // The line between the card and the results once the panel has expanded.
    Rectangle {
        visible: panel.viewModel.isExpanded
        x: 20
        y: panel.compactHeight
        width: panel.width - 40
        height: 1
        color: panel.hairlineColor
    }

    Item {
        id: results
        objectName: "resultsArea"
        visible: panel.viewModel.isExpanded
        x: 0
        y: panel.compactHeight + 1
        width: panel.width
        height: panel.resultsHeight

        Item {
            objectName: "rendererArea"
            readonly property bool besideFollowUp: panel.viewModel.isFollowUpBarVisible
            visible: panel.viewModel.isRendererVisible
            x: 16
            y: besideFollowUp ? 0 : 16
            width: panel.width - 32
            height: Math.max(50, results.height - (besideFollowUp ? 70 : 32))
            clip: true
        }

        PanelSpinner {
            objectName: "loadingIndicator"
            visible: panel.viewModel.isLoading
            anchors.centerIn: parent
            width: 32
            height: 32
            color: panel.secondaryColor
        }

        Rectangle {
            id: followUpBar
            objectName: "followUpBar"
            readonly property bool barDark: panel.viewModel.isFollowUpBarDark
            visible: panel.viewModel.isFollowUpBarVisible
            x: 12
            y: results.height - 8 - 44
            width: panel.width - 24
            height: 44
            radius: 10
            color: barDark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.04)
            border.width: 1
            border.color: barDark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.08)

            Item {
                x: 12
                y: 8
                width: parent.width - 56
                height: 28

                T.TextField {
                    id: followUpField
                    objectName: "followUpField"
                    anchors.fill: parent
                    clip: true
                    verticalAlignment: TextInput.AlignVCenter
                    color: panel.labelColor
                    selectionColor: panel.accent
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(13)
                    text: panel.viewModel.followUpText
                    onTextEdited: panel.viewModel.followUpText = text
                    onAccepted: panel.viewModel.submitFollowUpQuery()

                    Text {
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        visible: followUpField.text.length === 0
                        text: "Ask a follow-up question..."
                        color: followUpBar.barDark ? Qt.rgba(1, 1, 1, 0.5) : panel.secondaryColor
                        font: followUpField.font
                    }
                }
                PelloraFocusRing {
                    control: followUpField
                    controlRadius: 4
                    onlyFromKeyboard: true
                }
            }

            PanelSymbolButton {
                objectName: "followUpSendButton"
                x: parent.width - 32 - 6
                y: 6
                width: 32
                height: 32
                radius: 16
                fill: panel.accent
                symbol: "arrow.up"
                symbolSize: 12
                symbolColor: "white"
                accessibleName: "Send"
                onClicked: panel.viewModel.submitFollowUpQuery()
            }
        }
    }

    Connections {
        target: panel.viewModel
        function onFocusInputField() { inputField.forceActiveFocus() }
        function onFocusFollowUpField() { followUpField.forceActiveFocus() }
    }

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: panel.viewModel.closeWindow()
    }
}
