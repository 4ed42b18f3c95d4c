#pragma once

#include "commandbar/providers/SystemCommand.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace tevu {

class SystemCommandKeywordStore;

// The Spotlight tab's block of the eleven system commands: each with the keywords that apply to it (the
// user's own, else the built-in ones), and an inline editor for one command at a time that takes a
// comma-separated list. Changes go straight to the store the command bar reads. Main thread only.
class SystemCommandsSettingsSection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString editText MEMBER editText NOTIFY editTextChanged)

public:
    explicit SystemCommandsSettingsSection(SystemCommandKeywordStore& keywordStore, QObject* parent = nullptr);

    SystemCommandKeywordStore& keywordStore;
    std::optional<SystemCommand> editingCommand;
    QString editText;

    // The pencil: the field starts with the keywords that apply now, joined with ", ".
    Q_INVOKABLE void startEditing(const QString& rawValue);
    // "Save": the comma-separated pieces go to the store, which lower-cases and trims them; a list that
    // leaves no keyword brings the built-in ones back.
    Q_INVOKABLE void saveKeywords(const QString& rawValue);
    Q_INVOKABLE void resetKeywords(const QString& rawValue);
    Q_INVOKABLE void cancelEditing();
    // "Reset all", without asking.
    Q_INVOKABLE void resetAllKeywords();

    // The pieces of an edit text: split at every comma, the empty pieces dropped, the others as they are.
    static QStringList keywordPieces(const QString& text);
    // The keywords that apply to the command: its own when it has any, else the built-in ones.
    QStringList applyingKeywords(SystemCommand command) const;
    bool isCustomised(SystemCommand command) const;

    // One map per command in declaration order: rawValue, title, icon, keywords (joined), isCustom,
    // isEditing, defaults (the built-in keywords joined).
    QVariantList rows() const;

Q_SIGNALS:
    void changed();
    void editTextChanged();

private:
    void setEditing(std::optional<SystemCommand> command);
};

}  // namespace tevu
