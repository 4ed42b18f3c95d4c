import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Pellora
import Tevu.Download

// The download panel's window: frameless, above other windows, taking the keyboard so that the link field
// takes typing. Its whole content is DownloadView, at its own size; on a screen too small for that the
// window is smaller and the view scrolls, following the keyboard focus.
Window {
    id: panel

    required property var viewModel
    required property var panelController

    title: "Download video"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    width: 520
    height: 400
    maximumWidth: 520
    maximumHeight: 400

    Flickable {
        id: scroller
        objectName: "panelScroller"
        anchors.fill: parent
        clip: true
        contentWidth: view.width
        contentHeight: view.height
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: PelloraScrollBar {}
        T.ScrollBar.horizontal: PelloraScrollBar {}

        DownloadView {
            id: view
            objectName: "downloadView"
            viewModel: panel.viewModel
            onEscapePressed: panel.panelController.escapePressed()
        }
    }

    PelloraFocusScroller {
        flickable: scroller
    }
}
