import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The window's content: the sidebar, and a white column with the top bar, a hairline and the selected
// tab's page in a scroll view. The page's view is loaded afresh whenever the C++ view builds a new page.
// In a window smaller than 1080 × 720 the sidebar scrolls too, and a page narrower than it can be laid out
// scrolls sideways. It holds the keyboard focus while no control has it; Tab walks the controls, the
// sidebar first, and the one that takes the focus is scrolled into sight.
Item {
    id: view

    required property var viewModel
    // The narrowest a page is laid out.
    readonly property real pageMinimumWidth: 480

    implicitWidth: 1080
    implicitHeight: 720
    focus: true

    PelloraSidebar {
        id: sidebar
        objectName: "sidebar"
        width: 232
        height: parent.height
        viewModel: view.viewModel
    }

    Rectangle {
        x: sidebar.width
        width: parent.width - sidebar.width
        height: parent.height
        color: "white"

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            PelloraTopBar {
                objectName: "topBar"
                Layout.fillWidth: true
                isHome: view.viewModel.isHome
                title: view.viewModel.title
                user: view.viewModel.user
            }
            PelloraDivider {}
            Flickable {
                id: scroller
                objectName: "pageScroller"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: Math.max(width, view.pageMinimumWidth + 56)
                contentHeight: page.height + 22 + 48
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: PelloraScrollBar {}
                T.ScrollBar.horizontal: PelloraScrollBar {}

                Loader {
                    id: page
                    objectName: "page"
                    x: 28
                    y: 22
                    width: scroller.contentWidth - 56
                }
            }
        }
    }

    PelloraFocusScroller {
        flickable: scroller
    }

    function loadPage() {
        // A page whose own part of tevu is not built yet has no object: its view names the tab instead.
        const model = view.viewModel.page !== null ? view.viewModel.page : view.viewModel;
        page.setSource("qrc:/qt/qml/Tevu/Settings/" + view.viewModel.pageView + ".qml", {"viewModel": model});
        scroller.contentX = 0;
        scroller.contentY = 0;
    }

    Connections {
        target: view.viewModel
        function onPageChanged() { view.loadPage() }
    }
    Component.onCompleted: loadPage()
}
