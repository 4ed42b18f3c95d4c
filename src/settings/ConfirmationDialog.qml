import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Pellora

// A confirmation in the window: a title, a message, "Cancel" and the destructive action in red. Shown while
// `shown` holds; each button reports itself, and Escape cancels. It takes the keyboard while it is shown
// (Tab walks its two buttons) and gives it back to the control that asked, if that is still there.
T.Popup {
    id: dialog

    required property string title
    required property string message
    required property string actionTitle
    property bool shown: false
    signal confirmed()
    signal cancelled()

    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: 300
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    modal: true
    dim: true
    padding: 20
    closePolicy: T.Popup.NoAutoClose
    visible: shown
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

    contentItem: ColumnLayout {
        spacing: 8
        Text {
            objectName: "dialogTitle"
            text: dialog.title
            color: PelloraColor.ink
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(13.5)
            font.weight: Font.DemiBold
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            objectName: "dialogMessage"
            text: dialog.message
            color: PelloraColor.inkSecondary
            font.family: PelloraFont.systemFamily
            font.pointSize: PelloraFont.points(12)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.topMargin: 10
            Layout.fillWidth: true
            spacing: 8
            PelloraGhostButtonStyle {
                objectName: "cancelButton"
                text: "Cancel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                onClicked: dialog.cancelled()
            }
            // The destructive role: the primary style in red.
            PelloraPrimaryButtonStyle {
                objectName: "confirmButton"
                text: dialog.actionTitle
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                fill: PelloraColor.danger
                radius: 6
                labelSize: 12
                topPadding: 6
                bottomPadding: 6
                onClicked: dialog.confirmed()
            }
        }
    }

    Shortcut {
        sequence: "Escape"
        enabled: dialog.visible
        onActivated: dialog.cancelled()
    }
}
