import QtQuick

// The sample document of the current tab: a mail header on the Email tab, the prompt, and the tab's text
// (or its grey sample while nothing was dictated there yet).
Rectangle {
    id: card
    property int selectedTab: 0
    property string transcriptionText
    property string sampleMessage
    property string key: "Right Ctrl"

    height: content.height
    radius: 18
    color: Qt.rgba(1, 1, 1, 0.82)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.8)

    Column {
        id: content
        width: parent.width
        Column {
            visible: card.selectedTab === 1
            width: parent.width
            Row {
                x: 18; topPadding: 16; spacing: 20
                Text { text: "To:"; font.pixelSize: 13; font.weight: Font.Medium; color: Qt.rgba(0.7, 0.72, 0.78, 1) }
                Text { text: "bob.lindqvist@example.com"; font.pixelSize: 13; font.weight: Font.Medium; color: Qt.rgba(0.7, 0.72, 0.78, 1) }
            }
            Row {
                x: 18; topPadding: 8; spacing: 14
                Text { text: "Subject:"; font.pixelSize: 13; font.weight: Font.Medium; color: Qt.rgba(0.7, 0.72, 0.78, 1) }
                Text { text: "Project Sync"; font.pixelSize: 13; font.weight: Font.Medium; color: Qt.rgba(0.7, 0.72, 0.78, 1) }
            }
            Item {
                width: parent.width; height: 13
                Rectangle { x: 16; y: 12; width: parent.width - 32; height: 1; color: Qt.rgba(0.85, 0.86, 0.9, 1) }
            }
        }
        Text {
            x: 18
            topPadding: card.selectedTab === 1 ? 12 : 18
            text: "Hold or tap " + card.key + " and try saying..."
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Qt.rgba(0.12, 0.13, 0.17, 1)
        }
        Item {
            width: parent.width
            height: 280 + 10 + 18
            Rectangle {
                x: 18
                y: 10
                width: parent.width - 36
                height: 280
                radius: 10
                color: "white"
                border.width: 1.5
                border.color: Qt.rgba(0.7, 0.74, 0.82, 1)
                clip: true
                Text {
                    objectName: "editorText"
                    x: 14
                    y: 14
                    width: parent.width - 28
                    wrapMode: Text.WordWrap
                    lineHeight: 1.25
                    font.pixelSize: 13
                    text: card.transcriptionText !== "" ? card.transcriptionText : card.sampleMessage
                    color: card.transcriptionText !== "" ? Qt.rgba(0.15, 0.16, 0.2, 1) : Qt.rgba(0.6, 0.62, 0.67, 1)
                }
            }
        }
    }
}
