import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Pellora
import Tevu.Settings

// The left column: the name with the icon and the version or plan badge, the six tabs, the balance card
// with "Get more credits" or the Pro plan line, and the update row. It keeps no state: everything comes
// from the C++ SettingsView. In a window too short for all of it, it scrolls.
Rectangle {
    id: sidebar

    required property var viewModel

    color: Qt.rgba(PelloraColor.canvas.r, PelloraColor.canvas.g, PelloraColor.canvas.b, 0.35)

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: PelloraColor.hairline
    }

    Flickable {
        id: scroller
        objectName: "sidebarScroller"
        anchors.fill: parent
        anchors.rightMargin: 1
        contentWidth: width
        contentHeight: column.height
        interactive: contentHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: PelloraScrollBar {}

        ColumnLayout {
            id: column
            width: scroller.width
            height: Math.max(scroller.height, implicitHeight)
            spacing: 0

            Item { Layout.preferredHeight: 44 }

            RowLayout {
                objectName: "brandRow"
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.topMargin: 4
                Layout.bottomMargin: 18
                spacing: 10
                AppIconImage {
                    size: 26
                }
                Text {
                    text: "tevu"
                    color: PelloraColor.ink
                    font.family: PelloraFont.serifFamily
                    font.pointSize: PelloraFont.points(24)
                    font.letterSpacing: -0.3
                }
                Rectangle {
                    implicitWidth: badge.implicitWidth + 14
                    implicitHeight: badge.implicitHeight + 5
                    radius: 4
                    color: PelloraColor.accentSoft
                    Text {
                        id: badge
                        objectName: "badge"
                        anchors.centerIn: parent
                        text: sidebar.viewModel.badgeText
                        color: PelloraColor.accentStrong
                        font.family: PelloraFont.systemFamily
                        font.pointSize: PelloraFont.points(9.5)
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1.1
                    }
                }
                Item { Layout.fillWidth: true }
            }

            ColumnLayout {
                objectName: "tabList"
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                Layout.fillWidth: true
                spacing: 2
                Repeater {
                    model: sidebar.viewModel.tabs
                    delegate: PelloraSidebarItem {
                        required property var modelData
                        required property int index
                        objectName: "tab" + index
                        title: modelData.title
                        icon: modelData.icon
                        selected: sidebar.viewModel.viewModel.selectedTab === index
                        onActivated: sidebar.viewModel.selectTab(index)
                    }
                }
            }

            Item { Layout.fillHeight: true }

            Rectangle {
                objectName: "creditsCard"
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                Layout.bottomMargin: 10
                implicitHeight: card.implicitHeight + 24
                radius: 10
                color: "white"
                border.width: 1
                border.color: PelloraColor.hairline

                ColumnLayout {
                    id: card
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    RowLayout {
                        spacing: 6
                        Text {
                            objectName: "balance"
                            text: sidebar.viewModel.creditsText
                            color: PelloraColor.ink
                            font.family: PelloraFont.serifFamily
                            font.pointSize: PelloraFont.points(20)
                        }
                        Text {
                            text: "credits"
                            color: PelloraColor.inkMuted
                            font.family: PelloraFont.systemFamily
                            font.pointSize: PelloraFont.points(11)
                            font.weight: Font.Medium
                        }
                        Item { Layout.fillWidth: true }
                    }
                    Rectangle {
                        objectName: "proPlan"
                        visible: sidebar.viewModel.isPro
                        Layout.fillWidth: true
                        implicitHeight: plan.implicitHeight + 14
                        radius: 6
                        color: PelloraColor.accentSoft
                        RowLayout {
                            id: plan
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            spacing: 6
                            PelloraSymbol { name: "crown.fill"; size: 10; color: PelloraColor.accentStrong }
                            Text {
                                text: "Pro plan"
                                color: PelloraColor.inkSecondary
                                font.family: PelloraFont.systemFamily
                                font.pointSize: PelloraFont.points(11.5)
                                font.weight: Font.DemiBold
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }
                    PelloraPrimaryButtonStyle {
                        objectName: "getMoreCredits"
                        visible: !sidebar.viewModel.isPro
                        Layout.fillWidth: true
                        text: "Get more credits"
                        onClicked: sidebar.viewModel.openGetMoreCredits()
                    }
                }
            }

            Rectangle {
                id: updateRow
                objectName: "updateRow"
                readonly property bool known: sidebar.viewModel.hasUpdate
                readonly property color labelColor: known ? PelloraColor.accentStrong : PelloraColor.inkMuted
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.rightMargin: 10
                Layout.bottomMargin: 14
                implicitHeight: updateLabel.implicitHeight + 16
                radius: 7
                color: known ? PelloraColor.accentSoft : "transparent"

                RowLayout {
                    id: updateLabel
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 7
                    PelloraSymbol {
                        objectName: "updateSymbol"
                        size: sidebar.viewModel.checkingUpdate ? 11 * 0.7 * 1.4 : 11
                        name: sidebar.viewModel.checkingUpdate ? "arrow.triangle.2.circlepath"
                                                               : updateRow.known ? "arrow.down.circle.fill" : "checkmark.circle"
                        color: updateRow.labelColor
                        RotationAnimation on rotation {
                            running: sidebar.viewModel.checkingUpdate
                            from: 0
                            to: 360
                            duration: 1000
                            loops: Animation.Infinite
                        }
                    }
                    Text {
                        objectName: "updateText"
                        text: sidebar.viewModel.checkingUpdate ? "Checking for updates\u2026"
                                                               : updateRow.known ? "Update available" : "Up to date"
                        color: updateRow.labelColor
                        font.family: PelloraFont.systemFamily
                        font.pointSize: PelloraFont.points(11.5)
                        font.weight: Font.Medium
                    }
                    Item { Layout.fillWidth: true }
                }
                PelloraPressArea {
                    anchors.fill: parent
                    radius: 7
                    onActivated: sidebar.viewModel.handleCheckForUpdate()
                }
            }
        }
    }

    PelloraFocusScroller {
        flickable: scroller
    }
}
