#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

namespace tevu {

class Preferences;

// How a dictated transcript is rewritten before it is pasted: the built-in casual, formal and e-mail
// modes, or a prompt the user wrote.
struct VoiceMode {
    QString id;        // unique among all modes; the built-ins are "informal", "formal" and "mail"
    QString name;      // the title in lists
    QString icon;      // a symbol name
    QString subtitle;  // one line under the name
    QString prompt;    // the instruction the clean-up gives the language model
    bool isBuiltIn = false;

    bool operator==(const VoiceMode& other) const = default;
};

// Which voice mode dictation uses now: the user's selection among the built-in and custom modes, unless a
// temporary override (the onboarding's dictation test) names another. Every read goes to the preferences,
// so a change made in any window counts for the next dictation. Main thread only.
class VoiceModeManager : public QObject {
    Q_OBJECT

public:
    static VoiceModeManager& shared();

    Preferences& defaults();
    const QString selectedModeKey = QStringLiteral("voiceMode_selectedId");
    const QString customModesKey = QStringLiteral("voiceMode_customModes");
    // Takes precedence over the stored selection while set; never stored.
    std::optional<QString> overrideModeId;

    static const QList<VoiceMode>& builtInModes();

    VoiceMode currentMode();
    QString selectedModeId();
    void setSelectedModeId(const QString& id);
    QList<VoiceMode> customModes();
    void setCustomModes(const QList<VoiceMode>& modes);
    QList<VoiceMode> allModes();
    void deleteCustomMode(const QString& id);

    // The stored form: a JSON array of records with all six keys. Decoding names what is wrong.
    static QByteArray encodeModes(const QList<VoiceMode>& modes);
    static std::variant<QList<VoiceMode>, QString> decodeModes(const QByteArray& data);
};

}  // namespace tevu
