/*
 * Builds dictation records and converts lists of them to and from the stored JSON form. make
 * stamps a new session with a fresh id, the scheduler's wall clock and a word count from
 * countWords. encodeList writes five fields per record. decodeList reads them back, stopping at
 * the first record that is wrong and returning a sentence about it instead of a partial list.
 */
#include "VoiceSession.h"

#include "StoredRecords.h"

#include "core/Environment.h"

#include <cmath>

namespace tevu {


VoiceSession VoiceSession::make(const QString& transcription, double duration)
{
    // The word count is taken once here, so a session keeps the count its transcript had when it
    // was made.
    return {QUuid::createUuid(), env().scheduler->wallClock(), transcription, duration, countWords(transcription)};
}

// QChar::isSpace is the separators (Unicode category Z), tab, line feed to carriage return and next line.
qint64 VoiceSession::countWords(const QString& text)
{
    // Counts the starts of words: a word begins at a non-space character that follows a space or
    // the start of the text. For "  hi there\n" the count rises at "h" and at "t", giving 2; an
    // empty or all-space text gives 0.
    qint64 count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

QByteArray VoiceSession::encodeList(const QList<VoiceSession>& list)
{
    QJsonArray array;
    for (const VoiceSession& session : list) {
        array.append(QJsonObject{{QStringLiteral("id"), storedRecords::uuidText(session.id)},
                                 {QStringLiteral("timestamp"), storedRecords::referenceSeconds(session.timestamp)},
                                 {QStringLiteral("transcription"), session.transcription},
                                 {QStringLiteral("duration"), session.duration},
                                 {QStringLiteral("wordCount"), session.wordCount}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::variant<QList<VoiceSession>, QString> VoiceSession::decodeList(const QByteArray& data)
{
    QString error;
    const std::optional<QJsonArray> array = storedRecords::array(data, &error);
    if (!array)
        return error;
    QList<VoiceSession> list;
    list.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        // The types of all five keys are checked before any value is read, so the reads below need
        // no fallbacks.
        if (auto wrong = storedRecords::check(element, i,
                                              {{"id", QJsonValue::String},
                                               {"timestamp", QJsonValue::Double},
                                               {"transcription", QJsonValue::String},
                                               {"duration", QJsonValue::Double},
                                               {"wordCount", QJsonValue::Double}}))
            return *wrong;
        const QJsonObject record = element.toObject();
        const QUuid id = QUuid::fromString(record.value(QStringLiteral("id")).toString());
        if (id.isNull())
            return QStringLiteral("\"id\" of element %1 is not a UUID").arg(i);
        const double seconds = record.value(QStringLiteral("timestamp")).toDouble();
        if (!storedRecords::isDateSeconds(seconds))
            return QStringLiteral("\"timestamp\" of element %1 is not a date").arg(i);
        const double words = record.value(QStringLiteral("wordCount")).toDouble();
        // A count must be whole and within ±9e15, which is below 2^53, so every accepted value
        // converts to qint64 exactly; 12.5 or 1e16 is refused.
        if (words != std::trunc(words) || std::abs(words) > 9.0e15)
            return QStringLiteral("\"wordCount\" of element %1 is not a whole number").arg(i);
        list.append({id, storedRecords::dateFromReferenceSeconds(seconds), record.value(QStringLiteral("transcription")).toString(),
                     record.value(QStringLiteral("duration")).toDouble(), qint64(words)});
    }
    return list;
}

}  // namespace tevu
