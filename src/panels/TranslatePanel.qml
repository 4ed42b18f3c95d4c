import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellora

// The translation panel (TranslateWindow with TranslateView and TranslateViewModel): a black rounded panel
// with the header (close, language menu, Translate or the busy dots), a divider and the scrolling body with
// the original text and, once there is one, the translation or the error in its place.
Window {
    id: panel

    required property var view
    required property var viewModel
    readonly property color blue: "#0A84FF"
    readonly property color red: "#FF3B30"
    readonly property color green: "#34C759"

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    width: 600
    height: 400
    title: "Translate"

    Rectangle {
        objectName: "body"
        anchors.fill: parent
        radius: 20
        color: "black"
        clip: true

        // Where the focus goes from a control that goes from under it (Translate, while its translation
        // runs): to the editor where there is one, else to the language menu; never round to Close,
        // which the next Space would press.
        function defaultControl() {
            return panel.viewModel.isMenuMode ? editor : languageArea
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Header
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                spacing: 12

                PanelSymbolButton {
                    objectName: "closeButton"
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    radius: 14
                    fill: Qt.rgba(1, 1, 1, 0.1)
                    symbol: "xmark"
                    symbolSize: 14
                    symbolColor: Qt.rgba(1, 1, 1, 0.6)
                    accessibleName: "Close"
                    onClicked: panel.view.close()
                }

                Rectangle {
                    id: languageButton
                    objectName: "languageMenu"
                    Layout.preferredWidth: languageRow.implicitWidth + 32
                    Layout.preferredHeight: languageRow.implicitHeight + 20
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.2)
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.3)

                    Row {
                        id: languageRow
                        anchors.centerIn: parent
                        spacing: 8
                        PelloraSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "globe"
                            size: 13
                            color: "white"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: panel.viewModel.selectedLanguageName
                            color: "white"
                            font.family: PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(13)
                            font.weight: Font.DemiBold
                        }
                        PelloraSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.down"
                            size: 10
                            color: Qt.rgba(1, 1, 1, 0.7)
                        }
                    }
                    PelloraPressArea {
                        id: languageArea
                        objectName: "languageArea"
                        anchors.fill: parent
                        radius: 10
                        Accessible.role: Accessible.ButtonMenu
                        Accessible.name: panel.viewModel.selectedLanguageName
                        onActivated: {
                            languageMenu.fromKeyboard = languageArea.activeFocus
                            languageMenu.popup(languageButton, 0, languageButton.height + 4)
                        }
                    }

                    // From the keyboard: Space or Return opens it on the chosen language, the arrows move
                    // through the languages, Return or Space picks one, Escape closes it; the focus then
                    // goes back to the button.
                    Menu {
                        id: languageMenu
                        objectName: "languageMenuPopup"
                        property bool fromKeyboard: false
                        height: Math.min(implicitHeight, panel.height - 80)
                        onOpened: if (fromKeyboard) currentIndex = panel.viewModel.selectedLanguageIndex
                        onClosed: if (fromKeyboard) languageArea.forceActiveFocus(Qt.TabFocusReason)

                        Instantiator {
                            model: panel.viewModel.languageNames
                            delegate: MenuItem {
                                id: languageItem
                                required property int index
                                required property string modelData
                                text: modelData
                                checkable: true
                                checked: index === panel.viewModel.selectedLanguageIndex
                                onTriggered: panel.viewModel.selectLanguage(index)
                                Keys.onReturnPressed: event => { if (!event.isAutoRepeat) languageItem.triggered() }
                                Keys.onEnterPressed: event => { if (!event.isAutoRepeat) languageItem.triggered() }
                            }
                            onObjectAdded: (index, object) => languageMenu.insertItem(index, object)
                            onObjectRemoved: (index, object) => languageMenu.removeItem(object)
                        }
                    }
                }

                Item { Layout.fillWidth: true }

                Rectangle {
                    objectName: "translateButton"
                    visible: !panel.viewModel.isTranslating
                    Layout.preferredWidth: translateRow.implicitWidth + 28
                    Layout.preferredHeight: translateRow.implicitHeight + 16
                    radius: 8
                    color: panel.blue
                    opacity: panel.viewModel.canTranslate ? 1.0 : 0.5

                    Row {
                        id: translateRow
                        anchors.centerIn: parent
                        spacing: 6
                        PelloraSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow.right"
                            size: 11
                            color: "white"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Translate"
                            color: "white"
                            font.family: PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(12)
                            font.weight: Font.Medium
                        }
                    }
                    PelloraPressArea {
                        objectName: "translateArea"
                        anchors.fill: parent
                        radius: 8
                        enabled: panel.viewModel.canTranslate
                        Accessible.name: "Translate"
                        onActivated: panel.viewModel.translate()
                    }
                }

                Rectangle {
                    objectName: "busyIndicator"
                    visible: panel.viewModel.isTranslating
                    Layout.preferredWidth: dots.implicitWidth + 40
                    Layout.preferredHeight: dots.implicitHeight + 16
                    radius: 8
                    color: Qt.rgba(0.04, 0.52, 1, 0.6)

                    Row {
                        id: dots
                        anchors.centerIn: parent
                        spacing: 4
                        Repeater {
                            model: 3
                            Rectangle {
                                required property int index
                                width: 6
                                height: 6
                                radius: 3
                                color: Qt.rgba(1, 1, 1, 0.6)
                                scale: panel.viewModel.loadingAnimationScale[index]
                                Behavior on scale {
                                    NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Qt.rgba(1, 1, 1, 0.1)
            }

            ScrollView {
                id: scroll
                objectName: "scrollBody"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: availableWidth
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                ColumnLayout {
                    width: scroll.availableWidth
                    spacing: 20

                    // Source
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 24
                        Layout.rightMargin: 24
                        Layout.topMargin: 16
                        spacing: 8

                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                text: "Original Text"
                                color: Qt.rgba(1, 1, 1, 0.5)
                                font.family: PelloraFont.systemFamily
                                font.pointSize: PelloraFont.points(11)
                                font.weight: Font.Medium
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                objectName: "characterCount"
                                text: panel.viewModel.characterCountText
                                color: Qt.rgba(1, 1, 1, 0.4)
                                font.family: PelloraFont.systemFamily
                                font.pointSize: PelloraFont.points(10)
                            }
                        }

                        Rectangle {
                            id: editorFrame
                            visible: panel.viewModel.isMenuMode
                            Layout.fillWidth: true
                            Layout.preferredHeight: 80
                            radius: 8
                            color: Qt.rgba(1, 1, 1, 0.05)

                            Flickable {
                                id: editorScroll
                                anchors.fill: parent
                                anchors.margins: 6
                                clip: true
                                contentWidth: width
                                contentHeight: editor.height
                                boundsBehavior: Flickable.StopAtBounds

                                // Tab and Shift+Tab go on to the other controls: a text to translate
                                // needs no tab character. The caret shows the focus; the ring, round
                                // the field's frame, shows only where Tab brought it.
                                PelloraTextArea {
                                    id: editor
                                    objectName: "editor"
                                    width: editorScroll.width
                                    // As high as its text: the frame scrolls it.
                                    height: contentHeight
                                    padding: 0
                                    background: null
                                    focusRing.parent: editorFrame
                                    focusRing.onlyFromKeyboard: true
                                    textSize: 14
                                    textFormat: TextEdit.PlainText
                                    color: "white"
                                    selectionColor: panel.blue
                                    selectedTextColor: "white"
                                    text: panel.viewModel.inputText
                                    onTextChanged: {
                                        if (text !== panel.viewModel.inputText)
                                            panel.viewModel.inputText = text
                                    }
                                    onActiveFocusChanged: panel.view.isInputFocused = activeFocus
                                    // The editor scrolls to keep the caret in sight.
                                    onCursorRectangleChanged: {
                                        const bottom = cursorRectangle.y + cursorRectangle.height
                                        if (bottom > editorScroll.contentY + editorScroll.height)
                                            editorScroll.contentY = bottom - editorScroll.height
                                        else if (cursorRectangle.y < editorScroll.contentY)
                                            editorScroll.contentY = cursorRectangle.y
                                    }
                                }
                            }
                        }

                        Rectangle {
                            visible: !panel.viewModel.isMenuMode
                            Layout.fillWidth: true
                            Layout.preferredHeight: sourceText.implicitHeight + 24
                            radius: 8
                            color: Qt.rgba(1, 1, 1, 0.05)
                            Text {
                                id: sourceText
                                objectName: "sourceText"
                                x: 12
                                y: 12
                                width: parent.width - 24
                                wrapMode: Text.Wrap
                                text: panel.viewModel.inputText
                                textFormat: Text.PlainText
                                color: Qt.rgba(1, 1, 1, 0.7)
                                font.family: PelloraFont.systemFamily
                                font.pointSize: PelloraFont.points(14)
                            }
                        }
                    }

                    // Translation
                    ColumnLayout {
                        objectName: "translationSection"
                        visible: panel.viewModel.translatedText.length > 0 || panel.viewModel.hasError
                        Layout.fillWidth: true
                        Layout.leftMargin: 24
                        Layout.rightMargin: 24
                        Layout.bottomMargin: 24
                        spacing: 8

                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                text: "Translation"
                                color: Qt.rgba(1, 1, 1, 0.5)
                                font.family: PelloraFont.systemFamily
                                font.pointSize: PelloraFont.points(11)
                                font.weight: Font.Medium
                            }
                            Item { Layout.fillWidth: true }
                            PanelSymbolButton {
                                objectName: "copyButton"
                                visible: panel.viewModel.translatedText.length > 0
                                Layout.preferredWidth: 24
                                Layout.preferredHeight: 24
                                radius: 6
                                fill: Qt.rgba(1, 1, 1, 0.1)
                                symbol: panel.viewModel.copiedState ? "checkmark" : "doc.on.doc"
                                symbolSize: 12
                                symbolColor: panel.viewModel.copiedState ? panel.green : Qt.rgba(1, 1, 1, 0.6)
                                accessibleName: "Copy"
                                onClicked: panel.viewModel.copyTranslation()
                            }
                        }

                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: resultText.implicitHeight + 24
                            radius: 8
                            color: panel.viewModel.hasError ? Qt.rgba(1, 0.23, 0.19, 0.1) : Qt.rgba(1, 1, 1, 0.05)
                            TextEdit {
                                id: resultText
                                objectName: "translationText"
                                x: 12
                                y: 12
                                width: parent.width - 24
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                text: panel.viewModel.hasError ? panel.viewModel.errorMessage
                                                               : panel.viewModel.translatedText
                                color: panel.viewModel.hasError ? panel.red : "white"
                                selectionColor: panel.blue
                                font.family: PelloraFont.systemFamily
                                font.pointSize: PelloraFont.points(14)
                            }
                        }
                    }
                }
            }
        }
    }

    // Tab onto a control of the body that is scrolled out of sight (the copy button under a long text)
    // brings it into view.
    PelloraFocusScroller {
        flickable: scroll.contentItem
    }

    Connections {
        target: panel.view
        function onIsInputFocusedChanged() {
            if (panel.view.isInputFocused && !editor.activeFocus)
                editor.forceActiveFocus()
        }
    }
    Component.onCompleted: if (panel.view.isInputFocused) editor.forceActiveFocus()

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: panel.view.close()
    }
}
