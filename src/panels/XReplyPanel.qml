import QtQuick
import QtQuick.Controls
import Pellora

// The reply composer (XReplyWindow): the header row stays at the top edge while the panel grows downwards
// into the result area (the reply, its character count and Copy). A refusal before the panel grew is shown
// in the header itself.
Window {
    id: panel

    required property var viewModel
    readonly property bool dark: viewModel.isDark
    readonly property color bodyColor: dark ? Qt.rgba(0.16, 0.16, 0.17, 1) : Qt.rgba(0.96, 0.96, 0.965, 1)
    readonly property color labelColor: dark ? "white" : "#0D1117"
    readonly property color secondaryColor: dark ? Qt.rgba(0.92, 0.92, 0.96, 0.6) : Qt.rgba(0.24, 0.24, 0.26, 0.6)
    readonly property color accent: "#0A84FF"
    readonly property color red: "#FF3B30"
    readonly property color green: "#34C759"

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    width: 500
    height: 50
    title: "X Reply"

    Rectangle {
        objectName: "body"
        anchors.fill: parent
        radius: 16
        color: panel.bodyColor
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
    }

    // Header
    Text {
        x: 16
        y: 15
        width: 20
        height: 18
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: "\u{1D54F}"
        color: panel.accent
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(15)
        font.bold: true
    }
    Text {
        objectName: "titleLabel"
        x: 42
        y: 15
        width: 100
        height: 20
        verticalAlignment: Text.AlignVCenter
        text: panel.viewModel.title
        color: panel.labelColor
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(15)
        font.weight: Font.DemiBold
    }
    PanelSpinner {
        objectName: "loadingIndicator"
        visible: panel.viewModel.isGenerating
        x: 240
        y: 15
        width: 20
        height: 20
        color: panel.secondaryColor
    }
    Text {
        objectName: "headerMessage"
        visible: !panel.viewModel.isExpanded && panel.viewModel.isResultError
        x: 150
        y: 15
        width: 300
        height: 20
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: panel.viewModel.resultText
        color: panel.red
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(13)
    }
    PanelSymbolButton {
        objectName: "closeButton"
        x: 464
        y: 13
        width: 24
        height: 24
        symbol: "xmark"
        symbolSize: 12
        symbolColor: panel.secondaryColor
        accessibleName: "Close"
        onClicked: panel.viewModel.closeWindow()
    }

    // Result area
    ScrollView {
        objectName: "resultScrollView"
        visible: panel.viewModel.isResultAreaShown
        x: 16
        y: 50
        width: 468
        height: Math.max(0, panel.height - 110)
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        TextEdit {
            objectName: "resultTextView"
            width: 452
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            // The model's words are text: markup in them is shown, never followed.
            textFormat: TextEdit.PlainText
            leftPadding: 8
            rightPadding: 8
            topPadding: 8
            bottomPadding: 8
            text: panel.viewModel.resultText
            color: panel.viewModel.isResultError ? panel.red : panel.labelColor
            selectionColor: panel.accent
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(15)
        }
    }
    Text {
        objectName: "characterCountLabel"
        visible: panel.viewModel.isResultAreaShown
        x: 20
        y: panel.height - 38
        width: 80
        height: 16
        verticalAlignment: Text.AlignVCenter
        text: panel.viewModel.characterCountText
        color: panel.secondaryColor
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(11)
        font.weight: Font.Medium
    }
    Rectangle {
        objectName: "copyButton"
        visible: panel.viewModel.isResultAreaShown
        x: 410
        y: panel.height - 48
        width: 70
        height: 32
        radius: 8
        color: panel.viewModel.isCopyConfirmed ? panel.green : panel.accent

        Text {
            id: copyLabel
            anchors.centerIn: parent
            text: panel.viewModel.copyTitle
            color: "white"
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(13)
            font.weight: Font.Medium
        }
        PelloraPressArea {
            objectName: "copyArea"
            anchors.fill: parent
            radius: 8
            Accessible.name: copyLabel.text
            onActivated: panel.viewModel.copyReply()
        }
    }

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: panel.viewModel.closeWindow()
    }
}
