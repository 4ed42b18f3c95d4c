/*
 * Maps each system command to its fixed row of raw value, title, symbol, built-in keywords and
 * desktop action, and answers the command bar's lookups from those rows. Every lookup walks
 * allCases() in enum order and asks each command for keywords(), so the user's keywords from
 * SystemCommandKeywordStore take over as soon as they are set. matching() feeds the suggestion
 * rows and commandForReturn() picks the one command Return runs. execute() either hands the action
 * to the platform's system control or starts the clean-up.
 */
#include "SystemCommand.h"

#include "SystemCleanup.h"
#include "SystemCommandKeywordStore.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/SystemControl.h"

#include <QUuid>

namespace tevu {

namespace {

// One command's fixed data; the strings are static literals, turned into QString on each call.
struct CommandRow {
    const char* rawValue;
    const char* title;
    const char* icon;
    QStringList keywords;
    std::optional<SystemAction> action;  // none: tevu's own clean-up
};

const CommandRow& row(SystemCommand::Value value)
{
    // Indexed by the enum value, so the rows must stay in the order of SystemCommand::Value;
    // adding a command means adding its row at the same position.
    static const CommandRow rows[] = {
        {"sleep", "Sleep", "moon.fill",
         {QStringLiteral("sleep"), QStringLiteral("suspend"), QStringLiteral("nap")}, SystemAction::sleep},
        {"lock", "Lock Screen", "lock.fill",
         {QStringLiteral("lock"), QStringLiteral("lock screen"), QStringLiteral("secure")}, SystemAction::lockScreen},
        {"emptyTrash", "Empty Trash", "trash.fill",
         {QStringLiteral("empty trash"), QStringLiteral("trash"), QStringLiteral("delete trash")}, SystemAction::emptyTrash},
        {"toggleDarkMode", "Toggle Dark Mode", "circle.lefthalf.filled",
         {QStringLiteral("dark mode"), QStringLiteral("dark"), QStringLiteral("light mode"), QStringLiteral("light"),
          QStringLiteral("appearance"), QStringLiteral("theme")},
         SystemAction::toggleDarkMode},
        {"ejectAll", "Eject All Disks", "eject.fill",
         {QStringLiteral("eject"), QStringLiteral("eject all"), QStringLiteral("unmount"), QStringLiteral("disk")},
         SystemAction::ejectRemovableDisks},
        {"showDesktop", "Show Desktop", "macwindow.on.rectangle",
         {QStringLiteral("desktop"), QStringLiteral("show desktop"), QStringLiteral("minimize all")},
         SystemAction::toggleShowDesktop},
        {"toggleBluetooth", "Toggle Bluetooth", "wave.3.right", {QStringLiteral("bluetooth"), QStringLiteral("bt")},
         SystemAction::toggleBluetooth},
        {"toggleWifi", "Toggle Wi-Fi", "wifi",
         {QStringLiteral("wifi"), QStringLiteral("wi-fi"), QStringLiteral("wireless"), QStringLiteral("internet")},
         SystemAction::toggleWifi},
        {"restartFinder", "Restart Finder", "arrow.triangle.2.circlepath",
         {QStringLiteral("restart finder"), QStringLiteral("finder"), QStringLiteral("relaunch finder")},
         SystemAction::restartFileManager},
        {"screensaver", "Start Screen Saver", "sparkles.rectangle.stack",
         {QStringLiteral("screensaver"), QStringLiteral("screen saver")}, SystemAction::startScreenSaver},
        {"cleanPC", "Clean My Mac", "xmark.bin.fill",
         {QStringLiteral("clean"), QStringLiteral("clean pc"), QStringLiteral("clean mac"), QStringLiteral("cleanup"),
          QStringLiteral("clear cache"), QStringLiteral("free space"), QStringLiteral("maintenance"),
          QStringLiteral("optimize")},
         std::nullopt},
    };
    return rows[value];
}

}  // namespace

const QList<SystemCommand>& SystemCommand::allCases()
{
    static const QList<SystemCommand> cases = {sleep,        lock,       emptyTrash,      toggleDarkMode,
                                               ejectAll,     showDesktop, toggleBluetooth, toggleWifi,
                                               restartFinder, screensaver, cleanPC};
    return cases;
}

std::optional<SystemCommand> SystemCommand::fromRawValue(const QString& rawValue)
{
    // Walks the commands in enum order and compares each raw value exactly, with case kept:
    // "Sleep" gives none, "sleep" gives the sleep command.
    for (const SystemCommand command : allCases()) {
        if (command.rawValue() == rawValue)
            return command;
    }
    return std::nullopt;
}

QString SystemCommand::rawValue() const
{
    return QLatin1String(row(value).rawValue);
}

QString SystemCommand::title() const
{
    return QLatin1String(row(value).title);
}

QString SystemCommand::icon() const
{
    return QLatin1String(row(value).icon);
}

QStringList SystemCommand::defaultKeywords() const
{
    return row(value).keywords;
}

QStringList SystemCommand::keywords() const
{
    // A stored list is never empty, so an empty result means the user set nothing and the built-in
    // keywords apply.
    const QStringList custom = SystemCommandKeywordStore::shared().keywords(*this);
    return custom.isEmpty() ? defaultKeywords() : custom;
}

QList<SystemCommand> SystemCommand::matching(const QString& query)
{
    // The keywords are compared as they are, without lower-casing them, which works because both
    // the built-in and the stored keywords are lower-case.
    const QString q = query.toLower();
    QList<SystemCommand> matches;
    if (q.isEmpty())
        return matches;
    for (const SystemCommand command : allCases()) {
        const QStringList keywords = command.keywords();
        const bool byKeyword = std::any_of(keywords.begin(), keywords.end(), [&](const QString& keyword) {
            // The match works in both directions: "dar" is inside "dark", and the query
            // "lightning" contains the keyword "light", so each query gives the toggleDarkMode
            // command.
            return !keyword.isEmpty() && (keyword.contains(q) || q.contains(keyword));
        });
        if (byKeyword || command.title().toLower().contains(q))
            matches << command;
    }
    return matches;
}

std::optional<SystemCommand> SystemCommand::commandForReturn(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return std::nullopt;
    QList<SystemCommand> equal, beginning;
    for (const SystemCommand command : allCases()) {
        // The lower-cased title counts as one more name, so "empty trash" and "toggle dark mode"
        // both qualify.
        const QStringList names = command.keywords() << command.title().toLower();
        if (names.contains(t))
            equal << command;
        else if (std::any_of(names.begin(), names.end(), [&](const QString& name) { return name.startsWith(t); }))
            beginning << command;
    }
    // Exact names come first. "trash" equals a keyword of emptyTrash alone, so it wins, even
    // though it is also the start of other names. "blue" equals nothing and begins only
    // "bluetooth", so toggleBluetooth wins. "d" begins names of several commands, so no command is
    // chosen.
    const QList<SystemCommand>& candidates = equal.isEmpty() ? beginning : equal;
    if (candidates.size() != 1)
        return std::nullopt;
    return candidates.first();
}

void SystemCommand::execute() const
{
    const std::optional<SystemAction> action = row(value).action;
    // Only cleanPC has no action, so it runs tevu's own clean-up, which reports through its own
    // notification.
    if (!action) {
        SystemCleanup::shared().start();
        return;
    }
    // The title is copied into the callback so that it does not refer back to this command object.
    const QString commandTitle = title();
    env().platform->systemControl->perform(*action, [commandTitle](const std::optional<QString>& failure) {
        if (!failure)
            return;
        // One notification says what the desktop could not do, instead of failing silently.
        log(QStringLiteral("System command \"") + commandTitle + QStringLiteral("\" failed: ") + excerpt(*failure));
        // Each failure gets a fresh id without braces, so repeated failures show up as separate
        // notifications.
        env().platform->notifications->add({QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("tevu"),
                                            commandTitle + QStringLiteral(" did not work. ") + *failure});
    });
}

}  // namespace tevu
