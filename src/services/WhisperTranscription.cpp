/*
 * Builds and reads the hosted transcription exchange without doing any networking. The vocabulary
 * list feeds both the request's "prompt" part and the echo test. multipartBody puts the head, the
 * audio file's bytes and the tail into one buffer. parseResponse decodes the answer and passes its
 * segments through shouldKeepSegment, which drops segments that are probably silence or just the
 * prompt repeated back.
 */
#include "WhisperTranscription.h"

#include "TextWords.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace tevu::whisperTranscription {

namespace {
QStringList splitWords(const QString& text)
{
    QStringList words;
    textWords::forEachWord(text, [&](const QString& word, qsizetype) { words.append(word); });
    return words;
}

const QString fileDomain = QStringLiteral("AudioFile");

double numberOr(const QJsonValue& value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}
}  // namespace

// Dedupe is case-insensitive and the first spelling wins. If the dictionary has "API" and the
// learned terms have "api", only "API" is kept, in the dictionary's position.
QStringList vocabulary(const QStringList& dictionaryWords, const QStringList& learnedTerms)
{
    QStringList result;
    QSet<QString> seen;
    for (const QStringList* source : {&dictionaryWords, &learnedTerms}) {
        for (const QString& entry : *source) {
            const QString key = entry.toLower();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            result.append(entry);
        }
    }
    return result;
}

QByteArray makeBoundary()
{
    return "Boundary-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
}

// The parts are model, language, response format, an optional prompt and then the file header. The
// prompt part exists only for a non-empty vocabulary, as its entries joined with ", ". The file
// name is inserted as raw UTF-8 between quotes.
QByteArray multipartHead(const QByteArray& boundary, const QStringList& vocabulary, const QString& fileName)
{
    const QByteArray delimiter = "--" + boundary + "\r\n";
    QByteArray head;
    head += delimiter;
    head += "Content-Disposition: form-data; name=\"model\"\r\n\r\n";
    head += QByteArray(model) + "\r\n";
    head += delimiter;
    head += "Content-Disposition: form-data; name=\"language\"\r\n\r\n";
    head += "en\r\n";
    head += delimiter;
    head += "Content-Disposition: form-data; name=\"response_format\"\r\n\r\n";
    head += "verbose_json\r\n";
    if (!vocabulary.isEmpty()) {
        head += delimiter;
        head += "Content-Disposition: form-data; name=\"prompt\"\r\n\r\n";
        head += vocabulary.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    }
    head += delimiter;
    head += "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName.toUtf8() + "\"\r\n";
    head += "Content-Type: audio/wav\r\n\r\n";
    return head;
}

QByteArray multipartTail(const QByteArray& boundary)
{
    // The leading CRLF ends the file's bytes before the closing delimiter.
    return "\r\n--" + boundary + "--\r\n";
}

Error fileReadError(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // The error code and wording depend on whether the path exists at all or exists but could not
    // be read.
    if (!QFileInfo::exists(path))
        return {fileDomain, 260, QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name)};
    return {fileDomain, 256, QStringLiteral("The file “%1” couldn’t be opened.").arg(name)};
}

std::variant<QByteArray, Error> multipartBody(const QByteArray& boundary, const QStringList& vocabulary,
                                              const QString& audioPath)
{
    const QByteArray head = multipartHead(boundary, vocabulary, QFileInfo(audioPath).fileName());
    QFile file(audioPath);
    // The isFile test runs after open, so a directory or another non-regular path is also reported
    // as a read failure.
    if (!file.open(QIODevice::ReadOnly) || !QFileInfo(audioPath).isFile())
        return fileReadError(audioPath);
    const QByteArray tail = multipartTail(boundary);
    const qint64 size = file.size();

    // One allocation for the whole body, and the file's bytes are read straight into it.
    QByteArray body;
    body.reserve(head.size() + size + tail.size());
    body.append(head);
    // The buffer is grown to its full expected size up front so that read() can write the file's
    // bytes directly after the head.
    body.resize(head.size() + size);
    qint64 filled = 0;
    while (filled < size) {
        const qint64 got = file.read(body.data() + head.size() + filled, size - filled);
        if (got < 0)
            return fileReadError(audioPath);
        if (got == 0)
            break;  // the file became shorter while it was read: send what is there
        filled += got;
    }
    // This shrinks the body to the bytes actually read, which matters when the loop stopped early
    // on a zero-length read.
    body.resize(head.size() + filled);
    body.append(tail);
    return body;
}

// The union of the words of all entries, so a multi-word entry contributes each of its words
// separately.
QSet<QString> vocabularyWords(const QStringList& vocabulary)
{
    QSet<QString> words;
    for (const QString& entry : vocabulary) {
        for (const QString& word : splitWords(entry))
            words.insert(word);
    }
    return words;
}

// A text counts as an echo only when every one of its words is a vocabulary word. An empty
// vocabulary, or a text with no words, is never an echo.
bool isVocabularyEcho(const QString& text, const QSet<QString>& vocabularyWords)
{
    if (vocabularyWords.isEmpty())
        return false;
    const QStringList words = splitWords(text);
    if (words.isEmpty())
        return false;
    for (const QString& word : words) {
        if (!vocabularyWords.contains(word))
            return false;
    }
    return true;
}

bool isVocabularyEcho(const QString& text, const QStringList& vocabulary)
{
    return isVocabularyEcho(text, vocabularyWords(vocabulary));
}

// A missing no_speech_prob counts as 0 and keeps the segment. Above 0.85 the segment is always
// dropped. From above 0.6 up to 0.85 it is dropped if avg_logprob is below -1 or the text is an
// echo. From above 0.4 up to 0.6 it is dropped only for an echo. For example, 0.7 with avg_logprob
// -0.5 and non-echo text is kept. The echo lambda runs only in the branches that need it.
bool shouldKeepSegment(const QJsonObject& segment, const QSet<QString>& vocabularyWords)
{
    const double noSpeech = numberOr(segment.value(QStringLiteral("no_speech_prob")), 0.0);
    const QJsonValue logprob = segment.value(QStringLiteral("avg_logprob"));
    const bool low = logprob.isDouble() && logprob.toDouble() < -1.0;
    const QJsonValue text = segment.value(QStringLiteral("text"));
    const auto echo = [&] { return isVocabularyEcho(text.isString() ? text.toString() : QString(), vocabularyWords); };
    if (noSpeech > 0.85)
        return false;
    if (noSpeech > 0.6)
        return !(low || echo());
    if (noSpeech > 0.4)
        return !echo();
    return true;
}

FilterResult filterSegments(const QJsonArray& segments, const QStringList& vocabulary)
{
    const QSet<QString> words = vocabularyWords(vocabulary);
    FilterResult result;
    // total counts every element. A non-object becomes an empty object, which is kept but adds no
    // text.
    result.total = int(segments.size());
    QString joined;
    for (const QJsonValue& element : segments) {
        const QJsonObject segment = element.toObject();
        if (!shouldKeepSegment(segment, words)) {
            ++result.dropped;
            continue;
        }
        const QJsonValue text = segment.value(QStringLiteral("text"));
        if (text.isString())
            joined += text.toString();
    }
    result.transcript = joined.trimmed();
    return result;
}

std::variant<ParsedResponse, ResponseFailure> parseResponse(const QByteArray& body, const QStringList& vocabulary,
                                                           QJsonParseError* jsonError)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // The parse error is handed back even when parsing succeeds, so the caller always receives the
    // current result.
    if (jsonError)
        *jsonError = parseError;
    if (parseError.error != QJsonParseError::NoError)
        return ResponseFailure::notJson;
    if (!document.isObject())
        return ResponseFailure::notAnObject;
    const QJsonObject object = document.object();
    const QJsonValue segments = object.value(QStringLiteral("segments"));
    // all_of is true for an empty array, so "segments": [] gives an empty transcript and the
    // top-level "text" is not used.
    const bool segmentObjects = segments.isArray()
        && std::all_of(segments.toArray().begin(), segments.toArray().end(), [](const QJsonValue& v) { return v.isObject(); });
    if (segmentObjects) {
        const FilterResult filtered = filterSegments(segments.toArray(), vocabulary);
        return ParsedResponse{filtered.transcript, filtered.dropped, filtered.total};
    }
    const QJsonValue text = object.value(QStringLiteral("text"));
    if (text.isString())
        return ParsedResponse{text.toString().trimmed(), 0, 0};
    return ResponseFailure::noTranscription;
}

}  // namespace tevu::whisperTranscription
