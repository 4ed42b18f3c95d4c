import QtQuick
import QtQuick.Layouts
import Pellora
import Tevu.Settings

// The Notifications tab (NotificationsSettingsView): the frequency, the kinds, and the quiet hours.
ColumnLayout {
    id: page

    required property var viewModel

    spacing: 0

    component Heading: PelloraSectionLabel {
        Layout.bottomMargin: 10
    }
    component SettingsCard: PelloraCard {
        Layout.fillWidth: true
        Layout.bottomMargin: 22
        fill: PelloraColor.canvas
        radius: 12
    }
    component KindRow: PelloraSettingsRow {
        id: kind
        required property bool isOn
        signal switched(bool value)
        SettingsSwitch {
            objectName: "switch"
            checked: kind.isOn
            onToggled: kind.switched(checked)
        }
    }

    Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Control when and how you receive notifications."
        color: PelloraColor.inkMuted
        font.family: PelloraFont.systemFamily
        font.pointSize: PelloraFont.points(13.5)
        Layout.bottomMargin: 22
    }

    Heading { text: "Frequency" }
    SettingsCard {
        PelloraSettingsRow {
            anchors.fill: parent
            title: "Notification cadence"
            subtitle: "How often to receive notifications"
            isLast: true
            SettingsPicker {
                objectName: "frequencyPicker"
                options: page.viewModel.frequencies
                currentIndex: page.viewModel.frequencyIndex
                onActivated: index => page.viewModel.frequencyIndex = index
            }
        }
    }

    Heading { text: "Notification types" }
    SettingsCard {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            KindRow {
                objectName: "tipsRow"
                title: "Feature tips & tricks"
                isLast: false
                isOn: page.viewModel.tipsEnabled
                onSwitched: value => page.viewModel.tipsEnabled = value
            }
            KindRow {
                objectName: "remindersRow"
                title: "Usage reminders"
                isLast: false
                isOn: page.viewModel.remindersEnabled
                onSwitched: value => page.viewModel.remindersEnabled = value
            }
            KindRow {
                objectName: "statsRow"
                title: "Weekly statistics"
                isLast: false
                isOn: page.viewModel.statsEnabled
                onSwitched: value => page.viewModel.statsEnabled = value
            }
            KindRow {
                objectName: "onboardingRow"
                title: "Onboarding tips"
                subtitle: "First 7 days only"
                isLast: true
                isOn: page.viewModel.onboardingEnabled
                onSwitched: value => page.viewModel.onboardingEnabled = value
            }
        }
    }

    Heading { text: "Quiet hours" }
    SettingsCard {
        objectName: "quietHoursCard"
        Item {
            anchors.fill: parent
            implicitHeight: quietRow.implicitHeight + 28
            RowLayout {
                id: quietRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 18
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Text {
                    text: "No notifications between"
                    color: PelloraColor.ink
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(13)
                }
                Item { Layout.fillWidth: true }
                SettingsPicker {
                    objectName: "quietStartPicker"
                    implicitWidth: 84
                    monospaced: true
                    options: page.viewModel.hourLabels
                    currentIndex: page.viewModel.quietStart
                    onActivated: index => page.viewModel.quietStart = index
                }
                Text {
                    text: "to"
                    color: PelloraColor.inkMuted
                    font.family: PelloraFont.systemFamily
                    font.pointSize: PelloraFont.points(12)
                }
                SettingsPicker {
                    objectName: "quietEndPicker"
                    implicitWidth: 84
                    monospaced: true
                    options: page.viewModel.hourLabels
                    currentIndex: page.viewModel.quietEnd
                    onActivated: index => page.viewModel.quietEnd = index
                }
            }
        }
    }
}
