import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The Account tab (AccountSettingsView): the user card, the balance with "Get more", "Contact support"
// and "Sign out" behind a confirmation ("Sign in" once the session ended).
ColumnLayout {
    id: page

    required property var viewModel

    spacing: 0

    component OutlinedCard: Item {
        default property alias content: holder.data
        Layout.fillWidth: true
        implicitHeight: holder.childrenRect.height + 40
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: PelloraColor.canvas
            border.width: 1
            border.color: PelloraColor.hairline
        }
        Item {
            id: holder
            anchors.fill: parent
            anchors.margins: 20
        }
    }

    Text {
        text: "Manage your account and credits."
        color: PelloraColor.inkMuted
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(13.5)
        Layout.bottomMargin: 22
    }

    OutlinedCard {
        objectName: "userCard"
        Layout.bottomMargin: 22
        RowLayout {
            width: parent.width
            spacing: 16
            Rectangle {
                Layout.preferredWidth: 52
                Layout.preferredHeight: 52
                radius: 26
                color: PelloraColor.accentSoft
                Text {
                    objectName: "initial"
                    anchors.centerIn: parent
                    text: page.viewModel.initial
                    color: PelloraColor.accentStrong
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(19)
                    font.weight: Font.DemiBold
                }
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Text {
                    objectName: "name"
                    text: page.viewModel.name
                    color: PelloraColor.ink
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(18)
                    font.weight: Font.DemiBold
                    font.letterSpacing: -0.2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "subtitle"
                    text: page.viewModel.subtitle
                    color: PelloraColor.inkMuted
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12.5)
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
    }

    PelloraSectionLabel {
        text: "Credits"
        Layout.bottomMargin: 10
    }
    OutlinedCard {
        objectName: "creditsCard"
        Layout.bottomMargin: 28
        RowLayout {
            width: parent.width
            spacing: 16
            Row {
                spacing: 8
                Text {
                    id: balance
                    objectName: "balance"
                    text: page.viewModel.creditsText
                    color: PelloraColor.ink
                    font.family: PelloraFont.serifFamily
                    font.pointSize: PelloraFont.points(32)
                    font.letterSpacing: -0.6
                }
                Text {
                    anchors.baseline: balance.baseline
                    text: "remaining"
                    color: PelloraColor.inkMuted
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12)
                    font.weight: Font.Medium
                }
            }
            Item { Layout.fillWidth: true }
            PelloraAmberButtonStyle {
                objectName: "getMore"
                text: "Get more"
                onClicked: page.viewModel.openCreditsPage()
            }
        }
    }

    PelloraSectionLabel {
        text: "Support"
        Layout.bottomMargin: 10
    }
    PelloraCard {
        objectName: "supportCard"
        Layout.fillWidth: true
        Layout.bottomMargin: 28
        fill: PelloraColor.canvas
        radius: 12
        Item {
            anchors.fill: parent
            implicitHeight: support.implicitHeight + 28
            RowLayout {
                id: support
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 14
                Item {
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    PelloraSymbol {
                        anchors.centerIn: parent
                        name: "envelope"
                        size: 13
                        color: PelloraColor.inkSecondary
                    }
                }
                Text {
                    text: "Contact support"
                    color: PelloraColor.ink
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(13)
                    Layout.fillWidth: true
                }
                PelloraSymbol {
                    name: "chevron.right"
                    size: 11
                    color: PelloraColor.inkMuted
                }
            }
            PelloraPressArea {
                objectName: "contactSupport"
                anchors.fill: parent
                radius: 12
                onActivated: page.viewModel.contactSupport()
            }
        }
    }

    // "Sign out"; after the sign-in service ended the session nobody is signed in, and the button signs in
    // again, as the user card's line asks.
    Rectangle {
        id: accountButton
        readonly property bool signsIn: page.viewModel.sessionEnded
        readonly property color tint: signsIn ? PelloraColor.accentStrong : PelloraColor.danger
        objectName: signsIn ? "signInButton" : "signOutButton"
        implicitWidth: accountAction.implicitWidth + 28
        implicitHeight: accountAction.implicitHeight + 18
        radius: 7
        color: Qt.rgba(tint.r, tint.g, tint.b, accountArea.pressed ? 0.14 : 0.08)
        Row {
            id: accountAction
            anchors.centerIn: parent
            spacing: 7
            PelloraSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: accountButton.signsIn ? "person.crop.circle" : "rectangle.portrait.and.arrow.right"
                size: 12
                color: accountButton.tint
            }
            Text {
                objectName: "accountButtonText"
                anchors.verticalCenter: parent.verticalCenter
                text: accountButton.signsIn ? "Sign in" : "Sign out"
                color: accountButton.tint
                font.family: PelloraFont.systemFamily
                font.pointSize: PelloraFont.points(12.5)
                font.weight: Font.Medium
            }
        }
        PelloraPressArea {
            id: accountArea
            anchors.fill: parent
            radius: 7
            onActivated: accountButton.signsIn ? page.viewModel.signIn() : page.viewModel.requestSignOut()
        }
    }

    ConfirmationDialog {
        objectName: "signOutConfirmation"
        title: "Sign out"
        message: "Are you sure you want to sign out of tevu?"
        actionTitle: "Sign out"
        shown: page.viewModel.showSignOutConfirmation
        onConfirmed: page.viewModel.confirmSignOut()
        onCancelled: page.viewModel.cancelSignOut()
    }
}
