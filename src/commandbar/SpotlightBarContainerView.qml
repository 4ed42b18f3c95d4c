import QtQuick
import QtQuick.Layouts
import Pellora

// The bar: tevu's icon, the engine chip while a web-search keyword was recognised, the field with its
// placeholder and the round send button, on the palette's surface (a capsule, or square at the bottom while
// the list hangs below it). It only reads the model, writes the text and calls the model's callbacks.
Item {
    id: bar

    required property var viewModel
    readonly property var colors: viewModel.colors
    readonly property color kitBlue: PelloraColor.accent
    property alias input: field

    implicitWidth: 680
    implicitHeight: 54

    function focusField() { field.forceActiveFocus() }

    // A bar's window serves the next bar too: the field shows the new model's text.
    onViewModelChanged: if (viewModel) field.text = viewModel.searchText

    SpotlightSurface {
        objectName: "barSurface"
        anchors.fill: parent
        colors: bar.colors
        topRadius: bar.viewModel.barTopRadius
        bottomRadius: bar.viewModel.barBottomRadius
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 10
        spacing: 10

        Item {
            objectName: "leadingIcon"
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26

            Image {
                anchors.fill: parent
                visible: bar.viewModel.appIcon.toString() !== ""
                source: bar.viewModel.appIcon
                sourceSize: Qt.size(52, 52)
                smooth: true
                mipmap: true
            }
            PelloraSymbol {
                anchors.centerIn: parent
                visible: bar.viewModel.appIcon.toString() === ""
                name: "sparkles"
                size: 17
                color: bar.kitBlue
            }
        }

        Rectangle {
            objectName: "chip"
            visible: bar.viewModel.hasChip
            Layout.preferredWidth: chipRow.implicitWidth + 18
            Layout.preferredHeight: chipRow.implicitHeight + 10
            radius: 7
            color: bar.colors.chipBg
            border.color: bar.colors.line
            border.width: 1

            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 6

                Item {
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter

                    Image {
                        anchors.fill: parent
                        visible: bar.viewModel.chipImage.toString() !== ""
                        source: bar.viewModel.chipImage
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                    }
                    PelloraSymbol {
                        anchors.centerIn: parent
                        visible: bar.viewModel.chipImage.toString() === ""
                        name: bar.viewModel.chipSymbol
                        size: 12
                        color: bar.kitBlue
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.viewModel.chipName
                    color: bar.colors.ink
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(13)
                    font.weight: Font.Medium
                    maximumLineCount: 1
                }
                PelloraSymbol {
                    objectName: "chipClose"
                    anchors.verticalCenter: parent.verticalCenter
                    name: "xmark"
                    size: 8
                    color: bar.colors.muted

                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        onClicked: bar.viewModel.clearChip()
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Text {
                objectName: "placeholder"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: bar.viewModel.searchText === ""
                text: bar.viewModel.placeholderText
                color: bar.colors.muted
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(15)
                elide: Text.ElideRight
            }

            TextInput {
                id: field
                objectName: "field"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                focus: true
                clip: true
                color: bar.colors.ink
                selectionColor: bar.kitBlue
                selectedTextColor: "white"
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(15)
                Component.onCompleted: text = bar.viewModel.searchText
                onTextEdited: bar.viewModel.searchText = text
                Keys.onReturnPressed: bar.viewModel.submit()
                Keys.onEnterPressed: bar.viewModel.submit()
                // Handled even without rows, so that they never move the caret.
                Keys.onUpPressed: bar.viewModel.arrowKey(-1)
                Keys.onDownPressed: bar.viewModel.arrowKey(1)

                Connections {
                    target: bar.viewModel
                    function onSearchTextChanged() {
                        if (field.text !== bar.viewModel.searchText)
                            field.text = bar.viewModel.searchText
                    }
                }
            }
        }

        Rectangle {
            objectName: "submitButton"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            radius: 15
            color: bar.kitBlue
            opacity: bar.viewModel.canSubmit ? 1.0 : 0.35

            PelloraSymbol {
                anchors.centerIn: parent
                name: "arrow.up"
                size: 12
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                enabled: bar.viewModel.canSubmit
                onClicked: bar.viewModel.submit()
            }
        }
    }
}
