/*
 * Carries the app's language-model requests: it obtains credentials, gates and starts streamed
 * answers, and charges them once they finish. processText, askQuestion, analyzeImage and
 * generateReply each pass through runStreamedRequest, which stops the previous answer, checks
 * balance and user, then fetches an ID token or the Groq key. It then calls the operation's send
 * lambda, which calls startSession, and that session ends in finishStreamedRequest or
 * failStreamedRequest. State shared across calls is currentSession, requestGeneration, the cached
 * ID token with its timestamp, tokenFailure and the cached Groq key. Translation skips the gates
 * and the charge: translate fetches the key and sendTranslationRequest posts a single non-streamed
 * request.
 */
#include "OpenAIService.h"

#include "cloud/FirebaseAuth.h"
#include "cloud/HttpClient.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/OpenAIError.h"
#include "services/UsageTracker.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace tevu {

namespace {

// Preferences key whose stored value generateReply reads as the reply context, when one is stored.
const QString contextDataKey = QStringLiteral("tevu_context_data");

// A balance that is the threshold up to the rounding of repeated decimal charges still passes.
constexpr double balanceTolerance = 1e-9;

// Request for a streamed session: the credential (ID token or Groq key) goes out as a Bearer
// header and the body is declared JSON.
QNetworkRequest jsonRequest(const QUrl& url, const QString& credential)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + credential.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

QByteArray compact(const QJsonObject& body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

}  // namespace

// Process-wide instance, obtained through sharedInstance.
OpenAIService& OpenAIService::shared()
{
    return sharedInstance<OpenAIService>();
}

// Both network objects are children of this service, so Qt destroys them with it.
OpenAIService::OpenAIService() : network(new QNetworkAccessManager(this)), http(new HttpClient(this)) {}

OpenAIService::~OpenAIService()
{
    // Cancels a live session and moves the generation, so a continuation still waiting for its
    // credential does nothing once the service is gone.
    stopAnswerInFlight();
}

QString OpenAIService::apiBaseURL() const
{
    return env().services.backendBaseURL + QStringLiteral("/api");
}

QUrl OpenAIService::groqChatURL() const
{
    return QUrl(env().services.groqBaseURL + QStringLiteral("/openai/v1/chat/completions"));
}

void OpenAIService::postGroqChat(const QString& key, const QJsonObject& body,
                                 std::function<void(const HttpResponse&)> done)
{
    // Not postJson: the key is sent as the backend handed it out, and postJson would leave the header out
    // when that key is empty.
    const HttpClient::Headers headers{{QByteArrayLiteral("Authorization"), "Bearer " + key.toUtf8()},
                                      {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    http->send("POST", groqChatURL(), headers, compact(body), requestTimeout, this, std::move(done));
}

Error OpenAIService::backendNotConfigured()
{
    return OpenAIError::apiError(
        QStringLiteral("The tevu backend is not configured: set \"backendBaseURL\" in the services file."));
}

// Moving the generation first is what makes runStreamedRequest's pending continuations find
// themselves superseded, even when no session exists yet.
void OpenAIService::stopAnswerInFlight()
{
    ++requestGeneration;
    if (StreamingSession* session = currentSession) {
        // Cleared before cancel, so hasAnswerInFlight already reports false; deleteLater defers
        // destruction to the event loop rather than deleting a session that may still be running
        // its own code.
        currentSession = nullptr;
        session->cancel();
        session->deleteLater();
    }
}

bool OpenAIService::hasAnswerInFlight() const
{
    return currentSession != nullptr;
}

void OpenAIService::clearCachedToken()
{
    cachedToken.reset();
    tokenTimestamp.reset();
}

// --- Credentials ---

void OpenAIService::getIDToken(TokenCompletion completion)
{
    FirebaseAuth& auth = FirebaseAuth::shared();
    if (!auth.currentUser()) {
        completion(std::nullopt);
        return;
    }
    // A cached token is reused only while its age on the scheduler's clock is at most
    // tokenRefreshThreshold; otherwise a new one is requested.
    if (cachedToken && tokenTimestamp && env().scheduler->now() - *tokenTimestamp <= tokenRefreshThreshold) {
        completion(cachedToken);
        return;
    }
    QPointer<OpenAIService> self(this);
    auth.getIDToken(true, [self, completion](const std::optional<QString>& token, const std::optional<Error>& error) {
        if (!self)
            return;
        // Overwritten on every answer, so a success clears the reason left by an earlier failure
        // and signInFailure only ever sees the latest one.
        self->tokenFailure = error;
        if (error) {
            log(QStringLiteral("Error getting auth token: ") + excerpt(error->description()));
            completion(std::nullopt);
            return;
        }
        // An answer with neither token nor error still reaches the completion as no token, and
        // nothing is cached.
        if (token) {
            self->cachedToken = token;
            self->tokenTimestamp = env().scheduler->now();
        }
        completion(token);
    });
}

Error OpenAIService::signInFailure() const
{
    // The session stands but the sign-in service could not be reached or failed: it is tried again at the
    // next request, and the user hears of the connection, not that they are signed out.
    if (!AuthService::shared().hasSessionEnded() && FirebaseAuth::shared().currentUser() && tokenFailure
        && tokenFailure->domain == firebaseAuth::errorDomain) {
        // Only these transport-like codes are reported as an unreachable account; any other code,
        // or an error from another domain, falls through to signInNeeded.
        switch (tokenFailure->code) {
        case authCode::networkError:
        case authCode::timeout:
        case authCode::serverError:
        case authCode::malformedAnswer:
            return OpenAIError::apiError(CreditsService::accountUnreachableText);
        default:
            break;
        }
    }
    return AuthService::shared().signInNeeded();
}

void OpenAIService::getOnboardingIDToken(TokenCompletion completion)
{
    FirebaseAuth& auth = FirebaseAuth::shared();
    // Someone is already signed in, so no anonymous account is created.
    if (auth.currentUser()) {
        getIDToken(std::move(completion));
        return;
    }
    log(QStringLiteral("🔐 Signing in anonymously for onboarding key fetch..."));
    QPointer<OpenAIService> self(this);
    auth.signInAnonymously([self, completion](const std::optional<Error>& error) {
        if (!self)
            return;
        if (error) {
            log(QStringLiteral("❌ Anonymous onboarding auth failed: ") + excerpt(error->description()));
            completion(std::nullopt);
            return;
        }
        // The fresh anonymous user gets its own token rather than one cached for an earlier user.
        self->clearCachedToken();
        self->getIDToken(completion);
    });
}

void OpenAIService::requestGroqKey(TextCompletion completion)
{
    // A cached key is handed back synchronously, so the completion can run before this call
    // returns.
    if (cachedGroqKey) {
        completion(cachedGroqKey, std::nullopt);
        return;
    }
    log(QStringLiteral("🔄 Fetching Groq API key from server..."));
    QPointer<OpenAIService> self(this);
    auto fetch = [self, completion](const std::optional<QString>& token) {
        if (self)
            self->fetchGroqKey(token, completion);
    };
    // In onboarding mode, having nobody signed in leads to an anonymous sign-in instead of a
    // missing token.
    if (isOnboardingMode)
        getOnboardingIDToken(fetch);
    else
        getIDToken(fetch);
}

void OpenAIService::fetchGroqKey(const std::optional<QString>& idToken, TextCompletion completion)
{
    // Checks run in order: missing token, missing backend address, then each step of the answer;
    // the first that fails is reported and nothing is cached.
    if (!idToken) {
        completion(std::nullopt, signInFailure());
        return;
    }
    if (!env().services.isBackendConfigured()) {
        completion(std::nullopt, backendNotConfigured());
        return;
    }
    const QUrl url(env().services.backendBaseURL + QStringLiteral("/api/get-groq-key"));
    QPointer<OpenAIService> self(this);
    // The body is an empty JSON object; the ID token alone identifies the caller.
    http->postJson(url, {}, *idToken, requestTimeout, this, [self, completion](const HttpResponse& response) {
        if (!response.answered()) {
            completion(std::nullopt, NetworkError::fromResponse(response));
            return;
        }
        if (response.status != 200) {
            completion(std::nullopt, OpenAIError::apiError(QStringLiteral("HTTP %1").arg(response.status)));
            return;
        }
        if (response.body.isEmpty()) {
            completion(std::nullopt, OpenAIError::invalidResponse());
            return;
        }
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            completion(std::nullopt, jsonReaderError(parseError));
            return;
        }
        const QJsonValue key = document.object().value(QLatin1String("apiKey"));
        // document.object() yields an empty object for a non-object document, so the lookup above
        // is harmless before this check.
        if (!document.isObject() || !key.isString()) {
            completion(std::nullopt, OpenAIError::invalidResponse());
            return;
        }
        // The key is cached only while the service exists, but the completion runs either way.
        if (self)
            self->cachedGroqKey = key.toString();
        log(QStringLiteral("✅ Groq API key fetched and cached for session"));
        completion(key.toString(), std::nullopt);
    });
}

void OpenAIService::prefetchGroqKey()
{
    // Already cached, so nothing is fetched and only success is logged.
    if (cachedGroqKey) {
        log(QStringLiteral("✅ Groq API key pre-fetched on launch"));
        return;
    }
    log(QStringLiteral("🔄 Fetching Groq API key from server..."));
    QPointer<OpenAIService> self(this);
    auto fetch = [self](const std::optional<QString>& token) {
        if (!self)
            return;
        // The result only feeds the log; it ends up in cachedGroqKey through fetchGroqKey.
        self->fetchGroqKey(token, [](const std::optional<QString>& key, const std::optional<Error>& error) {
            if (key)
                log(QStringLiteral("✅ Groq API key pre-fetched on launch"));
            else
                log(QStringLiteral("⚠️ Failed to pre-fetch Groq key: ") + excerpt(error->description()));
        });
    };
    if (isOnboardingMode)
        getOnboardingIDToken(fetch);
    else
        getIDToken(fetch);
}

// --- Streamed requests ---

// The gates of every streamed operation, in order. `send` builds and starts the request once the credential
// is known; a request stopped or replaced while its credential was on the way is dropped without a word.
void OpenAIService::runStreamedRequest(double threshold, Credential credential, ErrorHandler onError, Send send)
{
    // Any earlier answer is cancelled first, so at most one streamed request is live or pending at
    // a time.
    stopAnswerInFlight();
    const quint64 generation = requestGeneration;

    // A balance that could not be read is not a balance of 0: the user hears that the account is out of
    // reach, not that it is empty. One that was not read yet (the first look is on its way) passes: the
    // charge afterwards is checked against the document.
    const CreditsService& ledger = CreditsService::shared();
    if (ledger.isAccountUnreachable()) {
        onError(OpenAIError::apiError(CreditsService::accountUnreachableText));
        return;
    }
    // Example: with visionCost 0.5, a balance known to be 0.3 fails here with noCredits, while a
    // balance not yet read passes.
    if (ledger.isKnownBelow(threshold - balanceTolerance)) {
        onError(OpenAIError::noCredits());
        return;
    }
    const std::optional<AppUser> user = AuthService::shared().currentUser;
    if (!user) {
        onError(signInFailure());
        return;
    }
    // The uid is taken at start and charged at the end, even if the signed-in user changes in
    // between.
    const QString uid = user->uid;
    QPointer<OpenAIService> self(this);
    // Example: this request leaves generation at 5; a stop or a newer request moves it to 6, so
    // when this token arrives current() is false and the request is dropped.
    auto current = [self, generation] { return self && self->requestGeneration == generation; };

    if (credential == Credential::idToken) {
        // Checked before asking for a token so that a signed-out state is reported at once,
        // without a network round trip.
        if (!FirebaseAuth::shared().currentUser()) {
            onError(signInFailure());
            return;
        }
        getIDToken([self, current, uid, onError, send](const std::optional<QString>& token) {
            if (!current())
                return;
            if (!token) {
                onError(self->signInFailure());
                return;
            }
            send(*token, uid);
        });
        return;
    }
    requestGroqKey([current, uid, onError, send](const std::optional<QString>& key, const std::optional<Error>& error) {
        if (!current())
            return;
        if (!key) {
            // A missing key without an error falls back to invalidResponse, so onError always gets
            // a value.
            onError(error.value_or(OpenAIError::invalidResponse()));
            return;
        }
        send(*key, uid);
    });
}

void OpenAIService::startSession(const QUrl& url, const QString& credential, const QJsonObject& body,
                                 const QString& uid, double charge, ChunkHandler onChunk,
                                 CompletionHandler onComplete, ErrorHandler onError)
{
    auto* session = new StreamingSession(*network, this);
    // runStreamedRequest has already stopped any previous session, so this only replaces an empty
    // slot.
    currentSession = session;
    // Guarded pointer: if the session is destroyed before its callbacks run, finish and fail get
    // null, which dropSession tolerates.
    QPointer<StreamingSession> started(session);
    session->start(
        jsonRequest(url, credential), compact(body), std::move(onChunk),
        [this, started, uid, charge, onComplete] { finishStreamedRequest(started, uid, charge, onComplete); },
        [this, started, onError](const Error& error) { failStreamedRequest(started, onError, error); });
}

void OpenAIService::dropSession(StreamingSession* session)
{
    // Only clears the slot when it still holds this session, so a late-finishing older session
    // never clears a newer one.
    if (currentSession == session)
        currentSession = nullptr;
    if (session)
        session->deleteLater();
}

void OpenAIService::finishStreamedRequest(StreamingSession* session, const QString& uid, double amount,
                                          const CompletionHandler& onComplete)
{
    dropSession(session);
    // The charge is sent after the answer has been delivered; a failed deduction is only logged
    // and does not keep onComplete from running.
    CreditsService::shared().deductCredits(uid, amount, [](bool success, const std::optional<Error>& error) {
        if (!success)
            log(QStringLiteral("Failed to deduct credit: ") + excerpt(error ? error->description() : QStringLiteral("Unknown error")));
    });
    // Every completed streamed request is counted, whatever its cost.
    UsageTracker::shared().recordRequest();
    if (onComplete)
        onComplete();
}

void OpenAIService::failStreamedRequest(StreamingSession* session, const ErrorHandler& onError, const Error& error)
{
    dropSession(session);
    // A failure is never charged or counted; only finishStreamedRequest does that.
    if (onError)
        onError(error);
}

void OpenAIService::processText(AIAction action, const QString& selectedText, const std::optional<QString>& instruction,
                                const QList<ChatMessage>& history, ChunkHandler onChunk, CompletionHandler onComplete,
                                ErrorHandler onError)
{
    // Built before the gates, from the caller's values at call time.
    const QJsonObject body = processTextBody(action, selectedText, instruction, history);
    runStreamedRequest(chatCost, Credential::idToken, onError, [=, this](const QString& token, const QString& uid) {
        // Checked only after the credential is known, so a missing backend address is reported
        // after the balance and sign-in gates.
        if (!env().services.isBackendConfigured()) {
            onError(backendNotConfigured());
            return;
        }
        startSession(QUrl(apiBaseURL() + QStringLiteral("/chat")), token, body, uid, chatCost, onChunk, onComplete, onError);
    });
}

void OpenAIService::askQuestion(const QString& question, bool webSearch, const QList<QMap<QString, QString>>& history,
                                ChunkHandler onChunk, CompletionHandler onComplete, ErrorHandler onError)
{
    const QJsonObject body = askQuestionBody(question, webSearch, history);
    // Goes to Groq directly with the key, so no backend-address check is needed before starting.
    runStreamedRequest(chatCost, Credential::groqKey, onError, [=, this](const QString& key, const QString& uid) {
        startSession(groqChatURL(), key, body, uid, chatCost, onChunk, onComplete, onError);
    });
}

void OpenAIService::analyzeImage(const QString& question, const QString& imageBase64, const QJsonArray& history,
                                 bool isFollowUp, const std::optional<QString>& systemPrompt, ChunkHandler onChunk,
                                 CompletionHandler onComplete, ErrorHandler onError)
{
    const QJsonObject body = visionBody(question, imageBase64, history, isFollowUp, systemPrompt);
    // visionCost serves as both the balance threshold and the amount charged.
    runStreamedRequest(visionCost, Credential::idToken, onError, [=, this](const QString& token, const QString& uid) {
        if (!env().services.isBackendConfigured()) {
            onError(backendNotConfigured());
            return;
        }
        startSession(QUrl(apiBaseURL() + QStringLiteral("/vision")), token, body, uid, visionCost, onChunk, onComplete,
                     onError);
    });
}

void OpenAIService::generateReply(const QString& postText, const std::optional<QString>& handle, ChunkHandler onChunk,
                                  CompletionHandler onComplete, ErrorHandler onError)
{
    runStreamedRequest(chatCost, Credential::idToken, onError, [=, this](const QString& token, const QString& uid) {
        if (!env().services.isBackendConfigured()) {
            onError(backendNotConfigured());
            return;
        }
        // Read when the request is built, so that a context stored meanwhile is used.
        const QJsonObject body = replyBody(postText, handle, env().preferences->stringValue(contextDataKey));
        startSession(QUrl(apiBaseURL() + QStringLiteral("/chat")), token, body, uid, chatCost, onChunk, onComplete, onError);
    });
}

// --- Translation ---

void OpenAIService::translate(const QString& text, const QString& languageCode, TextCompletion completion)
{
    // Computed here only for the log; sendTranslationRequest recomputes it for its own.
    const QString name = languageName(languageCode);
    log(QStringLiteral("🌐 Translating to ") + name + QStringLiteral(" (code: ") + languageCode + QStringLiteral(")..."));
    QPointer<OpenAIService> self(this);
    requestGroqKey([self, text, languageCode, name, completion](const std::optional<QString>& key,
                                                                const std::optional<Error>& error) {
        // A service destroyed while the key was on its way drops the translation without calling
        // the completion.
        if (!self)
            return;
        if (!key) {
            const Error failure = error.value_or(OpenAIError::invalidResponse());
            log(QStringLiteral("❌ Failed to fetch Groq key for translation: ") + excerpt(failure.description()));
            completion(std::nullopt, failure);
            return;
        }
        self->sendTranslationRequest(*key, text, languageCode, completion);
    });
}

void OpenAIService::sendTranslationRequest(const QString& key, const QString& text, const QString& languageCode,
                                           TextCompletion completion)
{
    const QString name = languageName(languageCode);
    // Start time on the scheduler's clock, for the latency logged with the answer.
    const Duration started = env().scheduler->now();
    postGroqChat(key, translationBody(text, languageCode), [name, started, completion](const HttpResponse& response) {
        const qint64 elapsed = (env().scheduler->now() - started).count();
        log(QStringLiteral("⚡️ Translation response in %1ms").arg(elapsed));
        if (!response.answered()) {
            const Error error = NetworkError::fromResponse(response);
            log(QStringLiteral("❌ Translation error: ") + excerpt(error.description()));
            completion(std::nullopt, error);
            return;
        }
        if (response.status != 200) {
            log(QStringLiteral("❌ Groq API returned status %1").arg(response.status));
            completion(std::nullopt, OpenAIError::apiError(QStringLiteral("HTTP %1").arg(response.status)));
            return;
        }
        if (response.body.isEmpty()) {
            completion(std::nullopt, OpenAIError::noData());
            return;
        }
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
        // The body is parsed here only to tell malformed JSON apart; parseWholeAnswer reads the
        // answer from the raw bytes again below.
        if (parseError.error != QJsonParseError::NoError) {
            const Error error = jsonReaderError(parseError);
            log(QStringLiteral("⚠️ JSON parsing error: ") + excerpt(error.description()));
            completion(std::nullopt, error);
            return;
        }
        const StreamLine answer = parseWholeAnswer(response.body);
        if (answer.kind != StreamLine::Kind::message) {
            log(QStringLiteral("⚠️ Could not parse Groq translation response"));
            completion(std::nullopt, OpenAIError::invalidResponse());
            return;
        }
        log(QStringLiteral("✅ Translation complete to ") + name);
        // Surrounding whitespace is trimmed from the model's text before it is handed back.
        completion(answer.text.trimmed(), std::nullopt);
    });
}

}  // namespace tevu
