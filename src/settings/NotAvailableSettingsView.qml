import QtQuick
import QtQuick.Layouts
import Pellora

// The page of a tab whose own part of tevu is not built yet: it says so.
ColumnLayout {
    id: page

    // The window's SettingsView: the tab's title.
    required property var viewModel

    spacing: 0

    PelloraEmptyState {
        objectName: "notAvailable"
        Layout.topMargin: 80
        icon: "info.circle"
        title: page.viewModel.title + " settings are not available yet."
        subtitle: "This page comes with a later version of tevu."
    }
}
