#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tevu {

// The fixed desktop actions the command bar can run, each with its title, symbol and built-in keywords.
// The user's keywords (SystemCommandKeywordStore) replace the built-in ones of a command.
class SystemCommand {
public:
    // In declaration order, the order of every list of commands.
    enum Value {
        sleep,
        lock,
        emptyTrash,
        toggleDarkMode,
        ejectAll,
        showDesktop,
        toggleBluetooth,
        toggleWifi,
        restartFinder,
        screensaver,
        cleanPC,
    };

    constexpr SystemCommand(Value value) : value(value) {}

    static const QList<SystemCommand>& allCases();
    // The command whose raw value this is; none for any other text.
    static std::optional<SystemCommand> fromRawValue(const QString& rawValue);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    QString icon() const;
    QStringList defaultKeywords() const;
    // The user's keywords when there are any, else the built-in ones.
    QStringList keywords() const;

    // The commands that fit the query, for the suggestion rows: a keyword contains the lower-cased query or
    // the query contains a keyword, or the title contains the query. An empty query matches none.
    static QList<SystemCommand> matching(const QString& query);
    // The command Return runs for the text: the one whose keyword or title equals the trimmed, lower-cased
    // text (or, when none equals it, begins with it), when exactly one command qualifies. A sentence that
    // merely contains a keyword is not a command.
    static std::optional<SystemCommand> commandForReturn(const QString& text);

    // Runs the action. What the desktop cannot do is said in one notification; the clean-up finishes in
    // the background.
    void execute() const;

    bool operator==(const SystemCommand& other) const = default;

    Value value;
};

}  // namespace tevu
