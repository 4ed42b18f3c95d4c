import QtQuick
import QtQuick.Window
import Tevu.Download

// The download panel's window: frameless, above other windows, taking the keyboard so that the link field
// takes typing. Its whole content is DownloadView.
Window {
    id: panel

    required property var viewModel
    required property var panelController

    title: "Download video"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    width: 520
    height: 400
    minimumWidth: 520
    maximumWidth: 520
    minimumHeight: 400
    maximumHeight: 400

    DownloadView {
        objectName: "downloadView"
        anchors.fill: parent
        viewModel: panel.viewModel
        onEscapePressed: panel.panelController.escapePressed()
    }
}
