#pragma once

#include "voice/VoiceModeManager.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace tevu {

// The "New mode" sheet: a name and formatting instructions (three examples fill the instructions in)
// become a new custom voice mode, handed to onSave; the sheet stores nothing itself.
// CreateModeSheet.qml shows it. Main thread only.
class CreateModeSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString modeName READ name WRITE setModeName NOTIFY textChanged)
    Q_PROPERTY(QString modePrompt READ prompt WRITE setModePrompt NOTIFY textChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY textChanged)
    Q_PROPERTY(QVariantList examples READ exampleList CONSTANT)

public:
    explicit CreateModeSheet(std::function<void(const VoiceMode&)> onSave, QObject* parent = nullptr);

    std::function<void(const VoiceMode&)> onSave;
    std::function<void()> dismiss;
    QString modeName;
    QString modePrompt;

    // "Save": builds the mode, hands it to onSave once and closes the sheet.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // An example button: its instructions replace the editor's text; the name stays.
    Q_INVOKABLE void useExample(int index);

    QString name() const { return modeName; }
    QString prompt() const { return modePrompt; }
    void setModeName(const QString& text);
    void setModePrompt(const QString& text);
    // Both texts are needed, as typed (a name of spaces counts).
    bool canSave() const { return !modeName.isEmpty() && !modePrompt.isEmpty(); }
    QVariantList exampleList() const;

    // The mode the sheet makes of a name and instructions, both kept exactly as typed, with a new id.
    static VoiceMode makeMode(const QString& name, const QString& prompt);
    // The first 50 user-perceived characters of the instructions, with "..." when there are more.
    static QString subtitleFor(const QString& prompt);

    struct Example {
        QString title;
        QString prompt;
    };
    static const QList<Example>& examples();

Q_SIGNALS:
    void textChanged();
};

}  // namespace tevu
