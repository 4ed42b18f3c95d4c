import QtQuick
import Tevu.Settings

// The settings window: 1080 × 720 unless the screen is smaller (SettingsWindow in C++ fits it), its content
// the sidebar and the selected tab's page (SettingsView over the C++ SettingsView). Ctrl+W closes it, as
// it closes a window elsewhere on the desktop.
Window {
    id: root

    required property var viewModel

    width: 1080
    height: 720
    title: "Settings"
    // The window's own material under the translucent sidebar.
    color: "#EDEFF2"

    SettingsView {
        objectName: "settingsView"
        anchors.fill: parent
        viewModel: root.viewModel
    }

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: root.close()
    }
}
