#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <variant>

namespace tevu {

// One recorded dictation as the home dashboard lists it.
struct VoiceSession {
    QUuid id;
    QDateTime timestamp;
    QString transcription;
    double duration = 0.0;  // seconds, after the cap of six seconds per word
    qint64 wordCount = 0;

    // A new dictation recorded now.
    static VoiceSession make(const QString& transcription, double duration);
    // The words of a text: what lies between white space and line breaks.
    static qint64 countWords(const QString& text);

    // The stored form: a compact JSON array; ids in upper case, timestamps in seconds since 2001-01-01 UTC.
    static QByteArray encodeList(const QList<VoiceSession>& sessions);
    // Strict: every record has its five keys with their types, or the sentence says what is wrong.
    static std::variant<QList<VoiceSession>, QString> decodeList(const QByteArray& data);

    bool operator==(const VoiceSession& other) const = default;
};

}  // namespace tevu
