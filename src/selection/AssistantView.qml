import QtQuick
import QtQuick.Controls
import Pellora

// The answer panel's content: the rounded body with a header (close, action icon, title, Copy), a middle
// band (placeholder lines while the answer is awaited, the error, or room for the rendered answer laid over
// it) and the footer with the spoken follow-up, Insert for Rewrite, the turn counter and Copy. Its behaviour
// is AssistantView (C++).
Item {
    id: root

    required property var viewModel
    required property var view
    readonly property bool dark: view.isDarkAppearance

    readonly property color bodyColor: dark ? Qt.rgba(0.08, 0.08, 0.08, 1) : Qt.rgba(0.94, 0.94, 0.94, 1)
    readonly property color controlColor: dark ? Qt.rgba(1, 1, 1, 0.6) : Qt.rgba(0.15, 0.15, 0.15, 1)
    readonly property color controlFill: dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
    readonly property color strongText: dark ? "white" : "black"
    readonly property color faintText: dark ? Qt.rgba(1, 1, 1, 0.5) : Qt.rgba(0.25, 0.25, 0.25, 1)
    readonly property bool isFreeQuestion: viewModel.actionName === ""

    component SymbolButton: Item {
        id: symbolButton
        property string symbol
        property real symbolSize: 12
        property color symbolColor: root.controlColor
        property real radius: 6
        signal clicked()
        width: 24
        height: 24
        Rectangle {
            anchors.fill: parent
            radius: symbolButton.radius
            color: root.controlFill
        }
        PelloraSymbol {
            anchors.centerIn: parent
            name: symbolButton.symbol
            size: symbolButton.symbolSize
            color: symbolButton.symbolColor
        }
        MouseArea {
            anchors.fill: parent
            onClicked: symbolButton.clicked()
        }
    }

    component FooterButton: Item {
        id: footerButton
        property string symbol
        property string text
        property string hint
        signal clicked()
        width: content.implicitWidth + 20
        height: 24
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: root.controlFill
        }
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 4
            PelloraSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: footerButton.symbol
                size: 10
                color: root.strongText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: footerButton.text
                color: root.strongText
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(11)
                font.weight: Font.Medium
            }
            Text {
                visible: footerButton.hint !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: footerButton.hint
                color: root.faintText
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(9)
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: footerButton.clicked()
        }
    }

    Rectangle {
        objectName: "body"
        anchors.fill: parent
        radius: 16
        color: root.bodyColor
    }

    // Header
    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 40

        SymbolButton {
            id: closeButton
            objectName: "closeButton"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark"
            radius: 12
            onClicked: root.view.close()
        }
        PelloraSymbol {
            id: actionIcon
            objectName: "actionIcon"
            anchors.left: closeButton.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            name: root.viewModel.actionName === "Rewrite" ? "pencil.line"
                : root.viewModel.actionName === "Ask" ? "questionmark.bubble" : "globe"
            size: 14
            color: root.dark ? Qt.rgba(1, 1, 1, 0.8) : Qt.rgba(0.2, 0.2, 0.2, 1)
        }
        Text {
            objectName: "title"
            anchors.left: actionIcon.right
            anchors.leftMargin: 10
            anchors.right: headerCopy.visible ? headerCopy.left : parent.right
            anchors.rightMargin: headerCopy.visible ? 10 : 12
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: root.isFreeQuestion ? root.viewModel.question : root.viewModel.actionName
            color: root.faintText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(11)
        }
        SymbolButton {
            id: headerCopy
            objectName: "headerCopyButton"
            visible: root.viewModel.response !== ""
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            symbol: "doc.on.doc"
            onClicked: root.view.copy()
        }
    }

    // Middle band
    Item {
        id: middle
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: footer.visible ? footer.top : parent.bottom

        Column {
            objectName: "placeholder"
            visible: root.viewModel.isLoading && root.viewModel.response === ""
            x: 16
            y: 12
            spacing: 8
            ShimmerView { width: 280; height: 14; dark: root.dark }
            ShimmerView { width: 320; height: 14; dark: root.dark }
            ShimmerView { width: 200; height: 14; dark: root.dark }
        }
        ScrollView {
            objectName: "errorView"
            visible: root.viewModel.response === "" && root.viewModel.hasError
                     && !(root.viewModel.isLoading && root.viewModel.response === "")
            anchors.fill: parent
            anchors.topMargin: 12
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            Text {
                width: middle.width - 32
                text: root.viewModel.errorMessage
                color: "red"
                wrapMode: Text.Wrap
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(13)
            }
        }
    }

    // Footer
    Item {
        id: footer
        objectName: "footer"
        visible: root.view.showsFooter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.view.isRecording ? 76 : 52
        Behavior on height {
            NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            color: PelloraColor.hairline
            opacity: 0.3
        }
        AssistantWaveformView {
            objectName: "waveform"
            anchors.centerIn: parent
            width: parent.width
            height: 64
            dark: root.dark
            heights: root.view.waveformHeights
            opacities: root.view.waveformOpacities
            opacity: root.view.isRecording ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                NumberAnimation { duration: 200 }
            }
        }
        Item {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.topMargin: 6
            anchors.bottomMargin: 10

            Row {
                id: leftButtons
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                FooterButton {
                    objectName: "followUpButton"
                    symbol: "mic.fill"
                    text: root.view.isRecording ? "Recording..." : "Follow up"
                    hint: root.view.isRecording ? "" : "hold Alt"
                    onClicked: root.view.toggleRecording()
                }
                FooterButton {
                    objectName: "insertButton"
                    visible: root.viewModel.actionName === "Rewrite"
                    symbol: "text.insert"
                    text: "Insert"
                    onClicked: root.view.insert()
                }
            }
            // A follow-up whose recording could not be transcribed: the earlier answer stays on show.
            Text {
                objectName: "footerError"
                visible: root.viewModel.hasError
                anchors.left: leftButtons.right
                anchors.leftMargin: 12
                anchors.right: rightControls.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.errorMessage
                color: "red"
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(11)
            }
            Row {
                id: rightControls
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    objectName: "turnCounter"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.view.turnCounter
                    color: root.faintText
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(10)
                }
                SymbolButton {
                    objectName: "footerCopyButton"
                    width: 28
                    height: 28
                    symbol: "doc.on.doc"
                    symbolSize: 10
                    symbolColor: root.strongText
                    onClicked: root.view.copy()
                }
            }
        }
    }
}
