import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The inline form for a new web search (WebSearchAddRow): keyword and name, then the URL template with
// "Add" and "Cancel", on a pale blue rounded panel with a hairline outline.
Item {
    id: row

    required property var viewModel

    implicitHeight: content.implicitHeight + 24

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(PelloraColor.accentSoft.r, PelloraColor.accentSoft.g, PelloraColor.accentSoft.b, 0.4)
        border.width: 1
        border.color: PelloraColor.hairline
    }

    ColumnLayout {
        id: content
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 8

        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignHCenter
            RowTextField {
                objectName: "keywordField"
                Layout.preferredWidth: 140
                placeholderText: "Keyword (e.g. yt)"
                text: row.viewModel.keyword
                onTextEdited: row.viewModel.keyword = text
                Component.onCompleted: forceActiveFocus()
            }
            RowTextField {
                objectName: "nameField"
                Layout.preferredWidth: 180
                placeholderText: "Name (e.g. YouTube)"
                text: row.viewModel.name
                onTextEdited: row.viewModel.name = text
            }
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            RowTextField {
                objectName: "urlField"
                Layout.fillWidth: true
                placeholderText: "URL template (use %s for query)"
                text: row.viewModel.urlTemplate
                onTextEdited: row.viewModel.urlTemplate = text
            }
            PelloraPrimaryButtonStyle {
                objectName: "addButton"
                text: "Add"
                enabled: row.viewModel.canAdd
                opacity: enabled ? 1 : 0.4
                onClicked: row.viewModel.add()
            }
            PelloraGhostButtonStyle {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: row.viewModel.cancel()
            }
        }
    }
}
