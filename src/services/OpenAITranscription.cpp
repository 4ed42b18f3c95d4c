// The request layer's speech operations: transcription (Groq's Whisper, then the machine's own recogniser
// when that fails) and the transcript clean-up.
#include "OpenAIService.h"

#include "cloud/HttpClient.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "services/OnDeviceTranscription.h"
#include "services/OpenAIError.h"
#include "services/TranscriptCleanup.h"
#include "services/WhisperTranscription.h"
#include "voice/DictationCorrectionLearner.h"
#include "voice/VoiceDictionaryManager.h"
#include "voice/VoiceModeManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace tevu {

namespace {
// Writes the duration's tick count as plain digits; every log line in this file appends "ms" after
// it.
QString milliseconds(Duration elapsed)
{
    return QString::number(elapsed.count());
}

// The scheduler's clock rather than the system clock, so every elapsed time logged here is
// measured on the same clock the scheduler runs on.
Duration now()
{
    return env().scheduler->now();
}

// An error answer's body as the log shows it.
QString bodyText(const QByteArray& body)
{
    // Stateless decoding treats the body as complete, so a multi-byte sequence cut off at the end
    // counts as an error instead of being held back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    // Any malformed UTF-8 replaces the whole body with a fixed placeholder rather than showing
    // replacement characters.
    return decoder.hasError() ? QStringLiteral("Unknown error") : text;
}
}  // namespace

// This is read afresh on each call, and the request body and the response parser each ask for it
// separately, so each gets the dictionary and learner as they are at that moment.
QStringList OpenAIService::transcriptionVocabulary() const
{
    // The words the user wrote into the dictionary, then the corrections the learner has seen more than once.
    return whisperTranscription::vocabulary(VoiceDictionaryManager::shared().words,
                                            DictationCorrectionLearner::shared().confirmedTerms());
}

// --- Transcription ---

void OpenAIService::transcribeAudio(const QUrl& audioURL, bool shouldFormat, TextCompletion completion)
{
    log(QStringLiteral("🌐 Attempting transcription with Groq Whisper Large v3..."));
    // attemptStart includes the key fetch, so the end-to-end time logged later covers it, while
    // the request's own time is measured from sendWhisperRequest.
    const Duration attemptStart = now();
    // toLocalFile gives an empty string for a URL that is not a file URL.
    const QString audioPath = audioURL.toLocalFile();
    // The guard becomes null if the service is destroyed before the key arrives, and the callback
    // then returns without calling completion.
    QPointer<OpenAIService> self(this);
    requestGroqKey([self, audioPath, shouldFormat, attemptStart, completion](const std::optional<QString>& key,
                                                                             const std::optional<Error>& error) {
        if (!self)
            return;
        // A missing key counts as a failed transcription, so its error goes into the same
        // on-device fallback as a failed request.
        if (!key) {
            self->handleTranscriptionResult(std::nullopt, error, audioPath, shouldFormat, completion);
            return;
        }
        self->sendWhisperRequest(*key, audioPath, shouldFormat, attemptStart, completion);
    });
}

void OpenAIService::sendWhisperRequest(const QString& key, const QString& audioPath, bool shouldFormat,
                                       Duration attemptStart, TextCompletion completion)
{
    const Duration requestStart = now();
    // The same boundary must appear in both the body and the Content-Type header, so it is made
    // once here and used for both.
    const QByteArray boundary = whisperTranscription::makeBoundary();
    // The file is read last, once, straight into the body; an unreadable one sends nothing.
    auto body = whisperTranscription::multipartBody(boundary, transcriptionVocabulary(), audioPath);
    // A body that could not be built goes straight to the on-device fallback without any network
    // call.
    if (const Error* error = std::get_if<Error>(&body)) {
        handleTranscriptionResult(std::nullopt, *error, audioPath, shouldFormat, completion);
        return;
    }
    const QUrl url(env().services.groqBaseURL + QStringLiteral("/openai/v1/audio/transcriptions"));
    const HttpClient::Headers headers{{QByteArrayLiteral("Authorization"), "Bearer " + key.toUtf8()},
                                      {QByteArrayLiteral("Content-Type"), "multipart/form-data; boundary=" + boundary}};
    log(QStringLiteral("⏱️ Sending audio to Groq Whisper Turbo..."));
    QPointer<OpenAIService> self(this);
    http->send("POST", url, headers, std::get<QByteArray>(body), requestTimeout, this,
               [self, requestStart, attemptStart, shouldFormat, audioPath, completion](const HttpResponse& response) {
                   if (!self)
                       return;
                   // Every outcome, success or failure, is routed through
                   // handleTranscriptionResult, which decides between returning the text and
                   // falling back.
                   self->handleWhisperResponse(
                       response, requestStart, attemptStart, shouldFormat,
                       [self, audioPath, shouldFormat, completion](const std::optional<QString>& text,
                                                                   const std::optional<Error>& error) {
                           if (self)
                               self->handleTranscriptionResult(text, error, audioPath, shouldFormat, completion);
                       });
               });
}

void OpenAIService::handleWhisperResponse(const HttpResponse& response, Duration requestStart, Duration attemptStart,
                                          bool shouldFormat, TextCompletion completion)
{
    // Not answered means the transfer itself failed (no connection, cut, timed out), as distinct
    // from an error status, and it is mapped to a network error.
    if (!response.answered()) {
        completion(std::nullopt, NetworkError::fromResponse(response));
        return;
    }
    // Any status other than exactly 200 is an API error, and the body is logged only as an
    // excerpt.
    if (response.status != 200) {
        log(QStringLiteral("❌ Groq Whisper API error (%1): ").arg(response.status) + excerpt(bodyText(response.body)));
        completion(std::nullopt, OpenAIError::apiError(QStringLiteral("Groq API returned status %1").arg(response.status)));
        return;
    }
    if (response.body.isEmpty()) {
        completion(std::nullopt, OpenAIError::apiError(QStringLiteral("No data received")));
        return;
    }
    QJsonParseError parseError{};
    const auto parsed = whisperTranscription::parseResponse(response.body, transcriptionVocabulary(), &parseError);
    // A body that is not JSON reports the JSON reader's own parse error, while JSON of the wrong
    // shape gets a generic message.
    if (const auto* failure = std::get_if<whisperTranscription::ResponseFailure>(&parsed)) {
        completion(std::nullopt, *failure == whisperTranscription::ResponseFailure::notJson
                                     ? jsonReaderError(parseError)
                                     : OpenAIError::apiError(QStringLiteral("Could not parse transcription")));
        return;
    }
    const auto& result = std::get<whisperTranscription::ParsedResponse>(parsed);
    // For example, two of five segments dropped logs "Dropped 2/5 non-speech segment(s)".
    if (result.dropped > 0)
        log(QStringLiteral("🔇 Dropped %1/%2 non-speech segment(s)").arg(result.dropped).arg(result.total));
    // An empty transcript after dropping is a success with empty text, not an error, so it neither
    // triggers the on-device fallback nor gets formatted.
    if (result.transcript.isEmpty()) {
        log(QStringLiteral("🔇 Transcript empty after dropping non-speech segments"));
        completion(QString(), std::nullopt);
        return;
    }
    // This is measured from requestStart, so unlike the total it excludes the key fetch; it is
    // captured for the breakdown line after formatting.
    const Duration whisper = now() - requestStart;
    log(QStringLiteral("⏱️ Groq Whisper transcription completed in ") + milliseconds(whisper) + QStringLiteral("ms"));
    log(QStringLiteral("🎉 Transcript: ") + excerpt(result.transcript));
    if (!shouldFormat) {
        log(QStringLiteral("⏱️ TOTAL END-TO-END TIME: ") + milliseconds(now() - attemptStart)
            + QStringLiteral("ms (no formatting)"));
        completion(result.transcript, std::nullopt);
        return;
    }
    log(QStringLiteral("⏱️ Starting Groq formatting..."));
    const Duration formattingStart = now();
    // The callback captures no service pointer, since it only logs and forwards.
    formatTranscription(result.transcript, [attemptStart, whisper, formattingStart, completion](
                                               const std::optional<QString>& text, const std::optional<Error>& error) {
        const Duration formatting = now() - formattingStart;
        log(QStringLiteral("⏱️ Groq formatting completed in ") + milliseconds(formatting) + QStringLiteral("ms"));
        log(QStringLiteral("⏱️ TOTAL END-TO-END TIME: ") + milliseconds(now() - attemptStart) + QStringLiteral("ms"));
        log(QStringLiteral("⏱️ Breakdown: Transcription=") + milliseconds(whisper) + QStringLiteral("ms, Formatting=")
            + milliseconds(formatting) + QStringLiteral("ms"));
        // Every failure path of the formatting step in this file reports the raw text with no
        // error, so a formatting failure never triggers the on-device fallback.
        completion(text, error);
    });
}

// A success (also an empty text) goes to the caller; any failure transcribes the same file on the machine.
void OpenAIService::handleTranscriptionResult(const std::optional<QString>& text, const std::optional<Error>& error,
                                              const QString& audioPath, bool shouldFormat, const TextCompletion& completion)
{
    // The text may be an empty string here, and it is still returned as is.
    if (!error) {
        completion(text, std::nullopt);
        return;
    }
    OnDeviceTranscription::Request request;
    request.audioPath = audioPath;
    request.shouldFormat = shouldFormat;
    // Only the user's dictionary words are passed here, not the learner's confirmed terms that the
    // remote request also uses.
    request.dictionaryWords = VoiceDictionaryManager::shared().words;
    QPointer<OpenAIService> self(this);
    // The on-device path reuses the remote clean-up for formatting, and if the service has been
    // destroyed the hook does nothing.
    request.format = [self](const QString& raw, OnDeviceTranscription::Completion done) {
        if (self)
            self->formatTranscription(raw, std::move(done));
    };
    request.completion = completion;
    request.context = this;
    // The original error is handed on along with the request.
    OnDeviceTranscription::afterWhisperFailure(*error, *env().platform->speechRecognizer, *env().scheduler,
                                               std::move(request));
}

// --- Clean-up ---

void OpenAIService::formatTranscription(const QString& text, TextCompletion completion)
{
    log(QStringLiteral("🎨 Formatting transcription..."));
    QPointer<OpenAIService> self(this);
    // The text is captured by value so that it can be returned unformatted whichever way the key
    // fetch ends.
    requestGroqKey([self, text, completion](const std::optional<QString>& key, const std::optional<Error>& error) {
        // A missing key is not reported to the caller as an error: the unformatted text is
        // returned instead.
        if (!key) {
            log(QStringLiteral("⚠️ Failed to fetch Groq key, using unformatted text: ") + excerpt(error->description()));
            completion(text, std::nullopt);
            return;
        }
        if (self)
            self->sendFormattingRequest(*key, text, completion);
    });
}

void OpenAIService::sendFormattingRequest(const QString& key, const QString& text, TextCompletion completion)
{
    const Duration start = now();
    // Both the dictionary and the current mode's prompt are read when the request is sent, so a
    // mode change affects only later requests.
    const QString system = transcriptCleanup::systemPrompt(VoiceDictionaryManager::shared().words,
                                                           VoiceModeManager::shared().currentMode().prompt);
    const QJsonObject body = transcriptCleanup::requestBody(system, transcriptCleanup::userMessage(text));
    log(QStringLiteral("⏱️ Sending request to Groq API..."));
    postGroqChat(
        key, body, [text, start, completion](const HttpResponse& response) {
            // The elapsed time is computed once, before any branch, so every log line of this
            // reply shows the same figure.
            const QString ms = milliseconds(now() - start);
            // Whatever goes wrong, the user gets what the recogniser heard.
            auto raw = [&](const QString& line) {
                log(line);
                completion(text, std::nullopt);
            };
            if (!response.answered()) {
                raw(QStringLiteral("❌ Groq formatting error after ") + ms + QStringLiteral("ms: ")
                    + excerpt(NetworkError::fromResponse(response).description()));
                return;
            }
            if (response.status != 200) {
                raw(QStringLiteral("❌ Groq API returned status %1 after ").arg(response.status) + ms + QStringLiteral("ms"));
                return;
            }
            if (response.body.isEmpty()) {
                raw(QStringLiteral("⚠️ No data after ") + ms + QStringLiteral("ms"));
                return;
            }
            QJsonParseError parseError{};
            const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                raw(QStringLiteral("⚠️ JSON parsing error after ") + ms + QStringLiteral("ms: ")
                    + excerpt(jsonReaderError(parseError).description()));
                return;
            }
            const std::optional<QString> content =
                document.isObject() ? transcriptCleanup::replyContent(document.object()) : std::nullopt;
            if (!content) {
                raw(QStringLiteral("⚠️ Could not parse Groq response after ") + ms + QStringLiteral("ms"));
                return;
            }
            const QString cleaned = transcriptCleanup::cleanContent(*content);
            // An empty clean-up result returns the trimmed raw text, whereas the failure paths
            // above return it untrimmed.
            if (cleaned.isEmpty()) {
                completion(text.trimmed(), std::nullopt);
                return;
            }
            // Output judged to have changed the transcript's meaning is discarded in favour of the
            // trimmed raw text.
            if (transcriptCleanup::shouldRejectFormattedOutput(text, cleaned)) {
                log(QStringLiteral("⚠️ Rejecting formatted output that changed transcript meaning, using raw transcript"));
                completion(text.trimmed(), std::nullopt);
                return;
            }
            log(QStringLiteral("✅ Formatting complete"));
            log(QStringLiteral("⏱️ Groq API call took ") + ms + QStringLiteral("ms"));
            completion(cleaned, std::nullopt);
        });
}

}  // namespace tevu
