#pragma once

#include "core/Error.h"
#include "core/Scheduler.h"
#include "services/AIAction.h"
#include "services/OpenAIRequests.h"
#include "services/StreamingSession.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tevu {

class HttpClient;
struct HttpResponse;

// The one road from tevu to language models: answers about a selection, free questions, image questions,
// replies and translations, through the product backend (with the user's ID token) and Groq (with the key
// the backend's key service hands out). A streamed operation first stops the answer in flight, then checks
// the credit balance, the signed-in user and the credential, and charges and counts the request once its
// answer is complete. Main thread only; every callback runs on the main thread.
class OpenAIService : public QObject {
    Q_OBJECT

public:
    using ChunkHandler = StreamingSession::ChunkHandler;
    using CompletionHandler = StreamingSession::CompletionHandler;
    using ErrorHandler = StreamingSession::ErrorHandler;
    using TokenCompletion = std::function<void(const std::optional<QString>& token)>;
    // Exactly one of the two is set.
    using TextCompletion = std::function<void(const std::optional<QString>& text, const std::optional<Error>& error)>;

    static constexpr double chatCost = 0.01;
    static constexpr double visionCost = 0.5;
    static constexpr Duration requestTimeout = ReplyTimeout::requestLimit;

    static OpenAIService& shared();
    OpenAIService();
    ~OpenAIService() override;

    // The product backend's base URL followed by "/api".
    QString apiBaseURL() const;
    // The streamed request in flight; stop it with stopAnswerInFlight().
    QPointer<StreamingSession> currentSession;
    std::optional<QString> cachedToken;
    // When cachedToken was obtained, on the monotonic clock: its age is right even when the user sets the
    // wall clock back.
    std::optional<Duration> tokenTimestamp;
    const Duration tokenRefreshThreshold{3000 * 1000};
    // Handed out by the key service; kept in memory only, for the whole run (also across sign-out).
    std::optional<QString> cachedGroqKey;
    // Set while the onboarding's voice demonstration runs: a key fetch with nobody signed in signs in
    // anonymously first.
    bool isOnboardingMode = false;

    // Stops the answer in flight, and a streamed request still waiting for its token or key: neither
    // reports anything afterwards, starts, or is charged.
    void stopAnswerInFlight();
    bool hasAnswerInFlight() const;
    // Sign-out: the next backend request takes a fresh ID token.
    void clearCachedToken();

    void prefetchGroqKey();
    void getIDToken(TokenCompletion completion);
    // What a request hears when it gets no ID token: that the session ended, that the account cannot be
    // reached, or that nobody is signed in.
    Error signInFailure() const;
    void getOnboardingIDToken(TokenCompletion completion);
    void fetchGroqKey(const std::optional<QString>& idToken, TextCompletion completion);
    void requestGroqKey(TextCompletion completion);

    // Ask or Rewrite about a selection (the backend's chat endpoint). A non-empty history is sent instead of
    // the selection and the instruction.
    void processText(AIAction action, const QString& selectedText, const std::optional<QString>& instruction,
                     const QList<ChatMessage>& history, ChunkHandler onChunk, CompletionHandler onComplete,
                     ErrorHandler onError);
    // A free question (Groq), with or without web search.
    void askQuestion(const QString& question, bool webSearch, const QList<QMap<QString, QString>>& history,
                     ChunkHandler onChunk, CompletionHandler onComplete, ErrorHandler onError);
    // A question about a PNG image given as Base64 text (the backend's vision endpoint).
    void analyzeImage(const QString& question, const QString& imageBase64, const QJsonArray& history, bool isFollowUp,
                      const std::optional<QString>& systemPrompt, ChunkHandler onChunk, CompletionHandler onComplete,
                      ErrorHandler onError);
    // A reply to a social-media post (the backend's chat endpoint); `handle` without "@".
    void generateReply(const QString& postText, const std::optional<QString>& handle, ChunkHandler onChunk,
                       CompletionHandler onComplete, ErrorHandler onError);
    // Translates into the language of the code (Groq), in one answer. No balance check, no charge.
    void translate(const QString& text, const QString& languageCode, TextCompletion completion);

    // Turns a recording into text: Groq's Whisper with the user's vocabulary as its prompt, without the
    // segments that are most likely silence or an echo of that prompt, then (with shouldFormat) the
    // clean-up. Any failure on that road transcribes the same file on the machine instead. An empty text is
    // a success (no speech). No credit check, no charge; the completion runs once, on the main thread.
    void transcribeAudio(const QUrl& audioURL, bool shouldFormat, TextCompletion completion);
    // The clean-up of a dictation: punctuation, capitals, lists, e-mails and the voice mode's tone, with the
    // speaker's own words. Every failure of the model delivers the raw transcript instead.
    void formatTranscription(const QString& text, TextCompletion completion);
    // The dictionary words, then the correction learner's confirmed terms, without repeats in another case.
    QStringList transcriptionVocabulary() const;

    static QString languageName(const QString& code) { return tevu::languageName(code); }
    static QString stripRewritePreamble(const QString& text) { return tevu::stripRewritePreamble(text); }

    // The text shown when the backend has no address in the services configuration.
    static Error backendNotConfigured();

private:
    enum class Credential { idToken, groqKey };
    using Send = std::function<void(const QString& credential, const QString& uid)>;

    void runStreamedRequest(double threshold, Credential credential, ErrorHandler onError, Send send);
    void startSession(const QUrl& url, const QString& credential, const QJsonObject& body, const QString& uid,
                      double charge, ChunkHandler onChunk, CompletionHandler onComplete, ErrorHandler onError);
    void finishStreamedRequest(StreamingSession* session, const QString& uid, double amount,
                               const CompletionHandler& onComplete);
    void failStreamedRequest(StreamingSession* session, const ErrorHandler& onError, const Error& error);
    void dropSession(StreamingSession* session);
    void sendTranslationRequest(const QString& key, const QString& text, const QString& languageCode,
                                TextCompletion completion);
    QUrl groqChatURL() const;
    void postGroqChat(const QString& key, const QJsonObject& body, std::function<void(const HttpResponse&)> done);
    void sendWhisperRequest(const QString& key, const QString& audioPath, bool shouldFormat, Duration attemptStart,
                            TextCompletion completion);
    void handleWhisperResponse(const HttpResponse& response, Duration requestStart, Duration attemptStart,
                               bool shouldFormat, TextCompletion completion);
    void handleTranscriptionResult(const std::optional<QString>& text, const std::optional<Error>& error,
                                   const QString& audioPath, bool shouldFormat, const TextCompletion& completion);
    void sendFormattingRequest(const QString& key, const QString& text, TextCompletion completion);

    QNetworkAccessManager* network;
    HttpClient* http;
    // Moves with every streamed request and every stop: a continuation that finds it moved was superseded.
    quint64 requestGeneration = 0;
    // Why the last ID token was not given, if it was not.
    std::optional<Error> tokenFailure;
};

}  // namespace tevu
