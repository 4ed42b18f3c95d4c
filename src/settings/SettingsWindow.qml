import QtQuick
import Tevu.Settings

// The settings window: fixed at 1080 × 720, its content the sidebar and the selected tab's page
// (SettingsView over the C++ SettingsView).
Window {
    id: root

    required property var viewModel

    width: 1080
    height: 720
    minimumWidth: 1080
    maximumWidth: 1080
    minimumHeight: 720
    maximumHeight: 720
    title: "Settings"
    // The window's own material under the translucent sidebar.
    color: "#EDEFF2"

    SettingsView {
        objectName: "settingsView"
        anchors.fill: parent
        viewModel: root.viewModel
    }
}
