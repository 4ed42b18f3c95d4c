import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellora
import Tevu.Download

// The whole content of the download panel (520 x 400): the link with its lookup line, the quality, the
// folder, the status of the current phase, the tools' footer and the phase's buttons. It holds no state of
// its own: everything it shows comes from the view model, every control writes it or calls it.
FocusScope {
    id: root

    required property var viewModel
    // Escape reached the panel (the window decides: cancel a download, or hide).
    signal escapePressed()

    width: 520
    height: 400
    focus: true

    SystemPalette { id: palette; colorGroup: SystemPalette.Active }

    readonly property var model: viewModel
    readonly property string phase: model.phase
    readonly property bool downloading: phase === "downloading"
    readonly property color labelColor: palette.windowText
    readonly property color secondaryColor: Qt.rgba(labelColor.r, labelColor.g, labelColor.b, 0.55)
    readonly property color tertiaryColor: Qt.rgba(labelColor.r, labelColor.g, labelColor.b, 0.32)
    readonly property color blue: PelloraColor.accent
    readonly property color green: "#34C759"
    readonly property color orange: "#FF9500"
    readonly property color red: "#FF3B30"

    function defaultAction() {
        if (root.phase === "setupFailed")
            root.model.retrySetup()
        else if (root.phase !== "downloading" && root.model.canStart)
            root.model.start(false)
    }

    // Return in the link field submits the link (a download, when one can start); anywhere else it is the
    // default button. The field passes Return on, so it arrives here in both cases.
    function returnPressed() {
        if (linkField.activeFocus) {
            if (root.model.canStart)
                root.model.start(false)
        } else {
            root.defaultAction()
        }
    }

    Keys.onEscapePressed: root.escapePressed()
    Keys.onReturnPressed: root.returnPressed()
    Keys.onEnterPressed: root.returnPressed()

    // The panel's material: the window colour, nearly opaque, rounded, with a faint outline on top.
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(palette.window.r, palette.window.g, palette.window.b, 0.97)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 18

        // 1. Header.
        RowLayout {
            spacing: 12
            PelloraSymbol { name: "arrow.down.circle.fill"; size: 28; color: root.blue }
            ColumnLayout {
                spacing: 2
                Text {
                    text: "Download video"
                    color: root.labelColor
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(18)
                    font.weight: Font.DemiBold
                }
                Text {
                    text: "YouTube, Instagram, TikTok, X and a thousand more sites"
                    color: root.secondaryColor
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12)
                }
            }
            Item { Layout.fillWidth: true }
        }

        // 2. The link and its lookup line.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            TextField {
                id: linkField
                objectName: "linkField"
                Layout.fillWidth: true
                focus: true
                enabled: !root.downloading
                placeholderText: "Paste a video link"
                placeholderTextColor: root.tertiaryColor
                text: root.model.url
                color: root.labelColor
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(14)
                leftPadding: 8
                rightPadding: 8
                topPadding: 5
                bottomPadding: 5
                selectByMouse: true
                onTextEdited: root.model.url = text
                background: Rectangle {
                    radius: 5
                    color: palette.base
                    border.width: 1
                    border.color: linkField.activeFocus ? root.blue : Qt.rgba(root.labelColor.r, root.labelColor.g, root.labelColor.b, 0.2)
                    opacity: linkField.enabled ? 1 : 0.5
                }
            }
            // One line high in every state, so that the panel does not move when a lookup starts or ends.
            Item {
                objectName: "lookupLine"
                Layout.fillWidth: true
                implicitHeight: lookupText.implicitHeight
                RowLayout {
                    anchors.fill: parent
                    spacing: 6
                    visible: root.model.hasMetadata || root.model.isFetchingMetadata
                    PelloraSymbol {
                        visible: root.model.hasMetadata
                        name: "checkmark.circle.fill"
                        size: 12
                        color: root.green
                    }
                    Spinner {
                        visible: !root.model.hasMetadata
                        size: 12
                        color: root.secondaryColor
                    }
                    Text {
                        objectName: "lookupText"
                        Layout.fillWidth: true
                        text: root.model.hasMetadata ? root.model.metadataLine : "Looking up the video…"
                        color: root.secondaryColor
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: PelloraFont.systemFamily
                        font.pointSize: PelloraFont.points(12)
                    }
                }
                Text {
                    id: lookupText
                    visible: false
                    text: " "
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12)
                }
            }
        }

        // 3. Quality and folder.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: "Quality"
                    color: root.secondaryColor
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12)
                    font.weight: Font.Medium
                }
                QualityPicker {
                    objectName: "qualityPicker"
                    Layout.fillWidth: true
                    enabled: !root.downloading
                    selected: root.model.quality
                    labelColor: root.labelColor
                    onPicked: (value) => root.model.quality = value
                }
                Text {
                    objectName: "qualityHint"
                    Layout.fillWidth: true
                    text: root.model.qualityHint
                    color: root.tertiaryColor
                    elide: Text.ElideRight
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(11)
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: "Save to"
                    color: root.secondaryColor
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12)
                    font.weight: Font.Medium
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    PelloraSymbol { name: "folder.fill"; size: 13; color: root.secondaryColor }
                    Text {
                        objectName: "destination"
                        Layout.fillWidth: true
                        text: root.model.displayedDestination
                        color: root.labelColor
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.family: PelloraFont.systemFamily
                        font.pointSize: PelloraFont.points(13)
                    }
                    PelloraGhostButtonStyle {
                        objectName: "browseButton"
                        text: "Browse…"
                        labelSize: 11
                        topPadding: 3
                        bottomPadding: 3
                        leftPadding: 10
                        rightPadding: 10
                        enabled: !root.downloading
                        opacity: enabled ? 1 : 0.4
                        focusPolicy: Qt.TabFocus
                        onClicked: root.model.chooseFolder()
                    }
                }
            }
        }

        // 4. Pushes the status and the buttons to the bottom.
        Item { Layout.fillHeight: true; Layout.minimumHeight: 0 }

        // 5. The phase's status.
        Item {
            objectName: "statusArea"
            Layout.fillWidth: true
            implicitHeight: statusLoader.item ? statusLoader.item.implicitHeight : 0
            visible: root.phase !== "ready"
            Loader {
                id: statusLoader
                width: parent.width
                sourceComponent: {
                    switch (root.phase) {
                    case "settingUp": return preparing
                    case "setupFailed": return setupFailedRow
                    case "downloading": return progressBlock
                    case "done": return doneRow
                    case "failed": return failedRow
                    default: return null
                    }
                }
            }
        }

        // 6. The tools and the buttons.
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            // Gives way before the buttons do: a long version ("… (system)") is cut at its end rather than
            // pushing the panel's content past its right edge. (Whole points: the layout rounds sizes down,
            // and a text a fraction too narrow would be cut.)
            RowLayout {
                objectName: "toolFooter"
                Layout.fillWidth: true
                Layout.maximumWidth: Math.ceil(implicitWidth)
                spacing: 6
                Text {
                    objectName: "versionButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: Math.ceil(implicitWidth)
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    visible: root.model.hasToolVersion
                    text: root.model.toolVersionTitle
                    elide: Text.ElideRight
                    color: versionArea.pressed ? root.labelColor : root.secondaryColor
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(11)
                    PelloraPressArea {
                        id: versionArea
                        anchors.fill: parent
                        radius: 3
                        hoverEnabled: true
                        onActivated: root.model.checkForUpdates()
                        ToolTip.visible: containsMouse
                        ToolTip.delay: 600
                        ToolTip.text: root.model.toolVersionHelp
                    }
                }
                Spinner {
                    objectName: "versionSpinner"
                    visible: !root.model.hasToolVersion && root.phase !== "settingUp"
                    size: 10
                    color: root.secondaryColor
                }
                Text {
                    text: "·"
                    color: root.secondaryColor
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(11)
                }
                Text {
                    objectName: "ffmpegPart"
                    text: root.model.ffmpegAvailable ? "ffmpeg ✓"
                        : root.model.isInstallingFFmpeg ? "installing ffmpeg…" : "install ffmpeg"
                    color: !root.model.ffmpegAvailable && !root.model.isInstallingFFmpeg ? root.orange : root.secondaryColor
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(11)
                    PelloraPressArea {
                        anchors.fill: parent
                        radius: 3
                        enabled: !root.model.ffmpegAvailable && !root.model.isInstallingFFmpeg
                        hoverEnabled: true
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onActivated: root.model.installFFmpeg()
                        ToolTip.visible: enabled && containsMouse
                        ToolTip.delay: 600
                        ToolTip.text: root.model.installFFmpegHelp
                    }
                }
            }
            Item { Layout.fillWidth: true }
            PelloraPrimaryButtonStyle {
                objectName: "retryButton"
                visible: root.phase === "setupFailed"
                text: "Retry"
                focusPolicy: Qt.TabFocus
                onClicked: root.model.retrySetup()
            }
            PelloraGhostButtonStyle {
                objectName: "cancelButton"
                visible: root.downloading
                text: "Cancel"
                focusPolicy: Qt.TabFocus
                onClicked: root.model.cancel()
            }
            PelloraGhostButtonStyle {
                objectName: "backgroundButton"
                visible: root.phase !== "setupFailed" && !root.downloading
                text: "Download in background"
                enabled: root.model.canStart
                opacity: enabled ? 1 : 0.4
                focusPolicy: Qt.TabFocus
                onClicked: root.model.start(true)
            }
            PelloraPrimaryButtonStyle {
                objectName: "downloadButton"
                visible: root.phase !== "setupFailed" && !root.downloading
                text: "Download"
                enabled: root.model.canStart
                opacity: enabled ? 1 : 0.4
                focusPolicy: Qt.TabFocus
                onClicked: root.model.start(false)
            }
        }
    }

    // The 1-point outline, drawn over everything.
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(root.labelColor.r, root.labelColor.g, root.labelColor.b, 0.12)
    }

    Component {
        id: preparing
        RowLayout {
            spacing: 8
            Spinner { size: 12; color: root.secondaryColor }
            Text {
                text: "Preparing the downloader…"
                color: root.secondaryColor
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(12)
            }
        }
    }

    // A symbol and a message that wraps onto further lines rather than being cut.
    component MessageRow: RowLayout {
        id: row
        property string symbol
        property color symbolColor
        property string message
        property color textColor
        spacing: 8
        PelloraSymbol {
            Layout.alignment: Qt.AlignTop
            name: row.symbol
            size: 14
            color: row.symbolColor
        }
        Text {
            objectName: "statusMessage"
            Layout.fillWidth: true
            text: row.message
            wrapMode: Text.Wrap
            color: row.textColor
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(12)
        }
    }

    Component {
        id: setupFailedRow
        MessageRow {
            symbol: "exclamationmark.triangle.fill"
            symbolColor: root.orange
            message: root.model.phaseMessage
            textColor: root.secondaryColor
        }
    }
    Component {
        id: doneRow
        MessageRow {
            symbol: "checkmark.circle.fill"
            symbolColor: root.green
            message: root.model.doneMessage
            textColor: root.secondaryColor
        }
    }
    Component {
        id: failedRow
        MessageRow {
            symbol: "xmark.octagon.fill"
            symbolColor: root.red
            message: root.model.phaseMessage
            textColor: root.secondaryColor
        }
    }
    Component {
        id: progressBlock
        ColumnLayout {
            spacing: 6
            ProgressLine {
                Layout.fillWidth: true
                determinate: root.model.hasFraction
                value: root.model.fraction
                trackColor: Qt.rgba(root.labelColor.r, root.labelColor.g, root.labelColor.b, 0.12)
                fillColor: root.blue
            }
            Text {
                objectName: "progressDetail"
                Layout.fillWidth: true
                text: root.model.detail
                color: root.secondaryColor
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(12)
            }
        }
    }
}
