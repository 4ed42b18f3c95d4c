#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tevu {

// The six tabs of the settings window, stored and passed by their index (0 Home ... 5 Account).
enum class SettingsTab { general, spotlight, voice, shortcuts, notifications, account };

namespace settingstab {
inline constexpr std::array<SettingsTab, 6> allCases{SettingsTab::general,   SettingsTab::spotlight,
                                                     SettingsTab::voice,     SettingsTab::shortcuts,
                                                     SettingsTab::notifications, SettingsTab::account};
// The title shown in the sidebar and the top bar: "Home", "Spotlight", "Voice", ...
QString rawValue(SettingsTab tab);
// The tab built from a title, matched exactly.
std::optional<SettingsTab> fromRawValue(const QString& title);
// The case's own name ("general", "voice"), as log lines print a tab.
QString caseName(SettingsTab tab);
// The symbol the sidebar shows beside the title.
QString symbol(SettingsTab tab);
inline int index(SettingsTab tab) { return int(tab); }
std::optional<SettingsTab> fromIndex(int index);
}  // namespace settingstab

}  // namespace tevu
