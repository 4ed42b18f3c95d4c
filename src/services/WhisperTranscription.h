#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <variant>

namespace tevu {

// The pure half of the hosted transcription: the vocabulary prompt, the upload's multipart body and the
// filter that drops segments which are most likely silence or an echo of the prompt.
namespace whisperTranscription {

inline constexpr char model[] = "whisper-large-v3";

// The dictionary words, then the confirmed learned terms; a later entry equal to an earlier one apart from
// letter case is left out.
QStringList vocabulary(const QStringList& dictionaryWords, const QStringList& learnedTerms);

// "Boundary-" and a new random UUID in upper case.
QByteArray makeBoundary();

// The upload: model, language, response format, the prompt (with a vocabulary) and the file. The file is
// read once, straight into the body; nothing is sent when it cannot be read.
std::variant<QByteArray, Error> multipartBody(const QByteArray& boundary, const QStringList& vocabulary,
                                              const QString& audioPath);
// The parts before the file's bytes (rows 1 to 15 of the form), and the end after them.
QByteArray multipartHead(const QByteArray& boundary, const QStringList& vocabulary, const QString& fileName);
QByteArray multipartTail(const QByteArray& boundary);

// The vocabulary's words for the echo test: every entry lower-cased and split at whatever is not a letter,
// mark or number.
QSet<QString> vocabularyWords(const QStringList& vocabulary);
bool isVocabularyEcho(const QString& text, const QSet<QString>& vocabularyWords);
bool isVocabularyEcho(const QString& text, const QStringList& vocabulary);
bool shouldKeepSegment(const QJsonObject& segment, const QSet<QString>& vocabularyWords);

struct FilterResult {
    QString transcript;
    int dropped = 0;
    int total = 0;
};
// The kept segments' texts joined and trimmed. Elements that are not objects count as segments without text.
FilterResult filterSegments(const QJsonArray& segments, const QStringList& vocabulary);

// The transcript in a successful answer's body: the filtered segments when "segments" is an array of
// objects (even an empty one), else the top-level "text" trimmed.
struct ParsedResponse {
    QString transcript;
    int dropped = 0;  // segments left out by the filter
    int total = 0;
};
enum class ResponseFailure { notJson, notAnObject, noTranscription };
std::variant<ParsedResponse, ResponseFailure> parseResponse(const QByteArray& body, const QStringList& vocabulary,
                                                           QJsonParseError* jsonError = nullptr);

// The file-read failure of an upload, worded as the user reads it.
Error fileReadError(const QString& path);

}  // namespace whisperTranscription
}  // namespace tevu
