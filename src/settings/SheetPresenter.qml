import QtQuick
import QtQuick.Templates as T

// Presents a sheet over the whole window while its object exists: the window dims, the sheet sits in the
// middle on a rounded card, and Escape asks to close it (dismissed()). The sheet's view is given as a
// component whose root binds its `viewModel` to shownModel. It takes the keyboard while it is shown (Tab
// walks its controls only) and gives it back to the control that opened it.
T.Popup {
    id: presenter

    // The sheet's object; none while the sheet is closed.
    property var sheetModel: null
    property Component sheet
    // The sheet's object while it is shown; it stays set while the sheet's view goes away, so that the
    // view never sees none.
    property var shownModel: null
    signal dismissed()

    onSheetModelChanged: if (sheetModel) shownModel = sheetModel

    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    // The sheet's own size, in a window smaller than that as much as it leaves (the sheet's list scrolls).
    width: sheetLoader.item ? Math.min(sheetLoader.item.implicitWidth, parent ? parent.width - 24 : Infinity) : 0
    height: sheetLoader.item ? Math.min(sheetLoader.item.implicitHeight, parent ? parent.height - 24 : Infinity) : 0
    modal: true
    dim: true
    padding: 0
    closePolicy: T.Popup.NoAutoClose
    visible: sheetModel !== null && sheetModel !== undefined
    focus: true

    property Item opener: null
    onAboutToShow: opener = parent ? parent.Window.activeFocusItem : null
    onClosed: if (opener) opener.forceActiveFocus(Qt.OtherFocusReason)

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }

    background: Rectangle {
        radius: 12
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.12)
    }

    contentItem: Loader {
        id: sheetLoader
        active: presenter.visible && presenter.shownModel !== null
        sourceComponent: presenter.sheet
    }

    Shortcut {
        sequence: "Escape"
        enabled: presenter.visible
        onActivated: presenter.dismissed()
    }
}
