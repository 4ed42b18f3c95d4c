#pragma once

#include "SettingsTab.h"

#include <QObject>

namespace tevu {

// The settings window's selected tab. The window, the sidebar and the pages read and write it; the page,
// the highlight and the top bar's title follow it. Main thread only.
class SettingsViewModel : public QObject {
    Q_OBJECT
    // The tab's index, for the views.
    Q_PROPERTY(int selectedTab READ selectedTabIndex WRITE setSelectedTabIndex NOTIFY selectedTabChanged)

public:
    explicit SettingsViewModel(QObject* parent = nullptr);

    SettingsTab selectedTab() const { return tab; }
    void setSelectedTab(SettingsTab value);

    int selectedTabIndex() const { return settingstab::index(tab); }
    // An index outside the six tabs changes nothing.
    void setSelectedTabIndex(int value);

Q_SIGNALS:
    void selectedTabChanged();

private:
    SettingsTab tab = SettingsTab::general;
};

}  // namespace tevu
