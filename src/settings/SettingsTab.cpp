/*
 * Maps each SettingsTab to its title, log name and sidebar symbol through one table indexed by the
 * enum's integer value. Converts titles and indices back to tabs, with an empty optional for
 * anything unmatched.
 */
#include "SettingsTab.h"

namespace tevu::settingstab {

namespace {
struct TabRow {
    const char* caseName;
    const char* title;
    const char* symbol;
};
// The rows must stay in the enum's order, since index(tab) is the enum's integer value.
constexpr TabRow rows[] = {
    {"general", "Home", "house"},
    {"spotlight", "Spotlight", "magnifyingglass"},
    {"voice", "Voice", "waveform"},
    {"shortcuts", "Shortcuts", "command"},
    {"notifications", "Notifications", "bell"},
    {"account", "Account", "person.crop.circle"},
};
}  // namespace

QString rawValue(SettingsTab tab)
{
    return QString::fromLatin1(rows[index(tab)].title);
}

std::optional<SettingsTab> fromRawValue(const QString& title)
{
    // A linear, case-sensitive match: "home" finds nothing, "Home" finds general.
    for (SettingsTab tab : allCases) {
        if (rawValue(tab) == title)
            return tab;
    }
    return std::nullopt;
}

QString caseName(SettingsTab tab)
{
    return QString::fromLatin1(rows[index(tab)].caseName);
}

QString symbol(SettingsTab tab)
{
    return QString::fromLatin1(rows[index(tab)].symbol);
}

std::optional<SettingsTab> fromIndex(int value)
{
    // Only 0 to 5 map to a tab. For example, -1 or 6 give nullopt.
    if (value < 0 || value >= int(allCases.size()))
        return std::nullopt;
    return allCases[value];
}

}  // namespace tevu::settingstab
