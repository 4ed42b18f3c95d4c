import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The inline form in place of an engine's row (WebSearchEditRow): its keyword, name and URL template with
// "Save" and "Cancel", on a pale blue rounded panel without a border.
Item {
    id: row

    required property var viewModel

    implicitHeight: content.implicitHeight + 20

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(PelloraColor.accentSoft.r, PelloraColor.accentSoft.g, PelloraColor.accentSoft.b, 0.4)
    }

    ColumnLayout {
        id: content
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 8

        RowLayout {
            spacing: 8
            Layout.alignment: Qt.AlignHCenter
            RowTextField {
                objectName: "keywordField"
                Layout.preferredWidth: 110
                placeholderText: "Keyword"
                text: row.viewModel.keyword
                onTextEdited: row.viewModel.keyword = text
                Component.onCompleted: forceActiveFocus()
            }
            RowTextField {
                objectName: "nameField"
                Layout.preferredWidth: 160
                placeholderText: "Name"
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
                objectName: "saveButton"
                text: "Save"
                onClicked: row.viewModel.save()
            }
            PelloraGhostButtonStyle {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: row.viewModel.cancel()
            }
        }
    }
}
