/*
 * Holds the selected tab. It signals only on a real change, and index writes go through a range
 * check first.
 */
#include "SettingsViewModel.h"

namespace tevu {

SettingsViewModel::SettingsViewModel(QObject* parent) : QObject(parent) {}

void SettingsViewModel::setSelectedTab(SettingsTab value)
{
    if (tab == value)
        return;
    tab = value;
    Q_EMIT selectedTabChanged();
}

void SettingsViewModel::setSelectedTabIndex(int value)
{
    if (const auto found = settingstab::fromIndex(value))
        setSelectedTab(*found);
}

}  // namespace tevu
