#pragma once

#include "SystemCommand.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tevu {

// The keywords the user set in place of a command's built-in ones, kept in the preferences as a JSON object
// from a command's raw value to its list of keywords. Main thread.
class SystemCommandKeywordStore : public QObject {
    Q_OBJECT

public:
    static SystemCommandKeywordStore& shared();
    // Reads the stored keywords. A stored value of another shape is moved aside (and logged), never
    // overwritten by the next change.
    SystemCommandKeywordStore();

    const QString key = QStringLiteral("tevu_custom_command_keywords");
    // Raw value → the user's keywords, lower-cased and trimmed, never an empty list. Entries under names
    // that are no command are kept and written back, but never used.
    QMap<QString, QStringList> store;

    // The command's own keywords; empty when it has none.
    QStringList keywords(SystemCommand command) const;
    // Lower-cases and trims (spaces and tabs) each keyword and drops the empty ones; stores what remains
    // (order and repeats kept) or, when nothing does, removes the command's entry.
    void setKeywords(const QStringList& keywords, SystemCommand command);
    void resetKeywords(SystemCommand command);
    // Removes every entry and the stored value.
    void resetAll();

Q_SIGNALS:
    void storeChanged();

private:
    void save();
};

}  // namespace tevu
