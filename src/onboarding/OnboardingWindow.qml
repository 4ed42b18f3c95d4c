import QtQuick
import QtQuick.Templates as T
import Pellora

// The first-run window: white, around the onboarding's root view, whose pages are laid out for 1100 × 700.
// In a smaller window (a small or scaled screen) they are shown scaled down to fit, down to 0.6 of their
// size; below that the content scrolls. In a larger one they stay at their size, centred.
Window {
    id: root
    required property var viewModel

    width: 1100
    height: 700
    color: "white"
    title: ""

    Flickable {
        id: viewport
        objectName: "viewport"

        readonly property real fit: Math.min(1, width / content.width, height / content.height)
        readonly property real zoom: Math.max(fit, 0.6)

        anchors.fill: parent
        contentWidth: Math.max(width, content.width * zoom)
        contentHeight: Math.max(height, content.height * zoom)
        // Only a window too small for the pages scrolls: a drag on a page selects its text.
        interactive: contentWidth > width || contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: PelloraScrollBar {}
        T.ScrollBar.horizontal: PelloraScrollBar {}

        OnboardingView {
            id: content
            objectName: "onboardingView"
            x: (viewport.contentWidth - width * viewport.zoom) / 2
            y: (viewport.contentHeight - height * viewport.zoom) / 2
            scale: viewport.zoom
            transformOrigin: Item.TopLeft
            viewModel: root.viewModel
        }
    }

    PelloraFocusScroller {
        flickable: viewport
    }
}
