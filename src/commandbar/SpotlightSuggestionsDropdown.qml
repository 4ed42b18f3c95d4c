import QtQuick
import QtQuick.Layouts
import Pellora

// The list below the bar: the first eight rows, each with its icon, title, subtitle and category badge,
// the highlighted one on the palette's selectedBg. A click on a row reports its index; no hover, no scroll.
Item {
    id: list

    required property var viewModel
    readonly property var colors: viewModel.colors

    implicitWidth: 680
    implicitHeight: column.implicitHeight + 16

    SpotlightSurface {
        objectName: "listSurface"
        anchors.fill: parent
        colors: list.colors
        topRadius: 0
        bottomRadius: 24
    }

    Column {
        id: column
        y: 8
        width: parent.width

        Repeater {
            model: list.viewModel.rows

            delegate: Item {
                id: row
                required property var modelData
                required property int index
                readonly property bool selected: index === list.viewModel.selectedIndex

                objectName: "row" + index
                width: column.width
                height: 44

                Rectangle {
                    x: 6
                    width: parent.width - 12
                    height: parent.height
                    radius: 8
                    color: row.selected ? list.colors.selectedBg : "transparent"
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    anchors.topMargin: 8
                    anchors.bottomMargin: 8
                    spacing: 12

                    SuggestionIconView {
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        image: row.modelData.image.toString()
                        symbol: row.modelData.symbol
                        isSelected: row.selected
                        dark: list.viewModel.isDark
                    }

                    Column {
                        Layout.fillWidth: true
                        spacing: 2

                        Text {
                            width: parent.width
                            text: row.modelData.title
                            color: list.colors.ink
                            font.family: PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(13)
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            width: parent.width
                            visible: text !== ""
                            text: row.modelData.subtitle
                            color: list.colors.muted
                            font.family: PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(10.5)
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                        }
                    }

                    Rectangle {
                        objectName: "badge"
                        Layout.preferredWidth: badgeText.implicitWidth + 12
                        Layout.preferredHeight: badgeText.implicitHeight + 5
                        radius: 4
                        color: list.colors.badgeBg
                        border.color: list.colors.line
                        border.width: 1

                        Text {
                            id: badgeText
                            anchors.centerIn: parent
                            text: row.modelData.badge
                            color: list.colors.muted
                            font.family: PelloraFont.monospacedFamily
                            font.pointSize: PelloraFont.points(9)
                            font.weight: Font.Medium
                            font.letterSpacing: 1.2
                        }
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: list.viewModel.selectSuggestion(row.index)
                }
            }
        }
    }
}
