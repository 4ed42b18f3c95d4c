/*
 * Signs users in to Firebase Authentication over its REST API and keeps the session across runs:
 * the public user record goes to a JSON file and the refresh token to the platform keyring.
 * Sign-in calls go through accountRequest into adoptSession, which bumps generation, replaces user
 * and session, saves the file and queues the keyring write. getIDToken serves the cached ID token
 * or parks the caller in waiters while a single refresh reads the token (own keyring entry, then
 * the legacy one) and posts it to the token endpoint. Every asynchronous answer compares the
 * generation it started under, so a sign-out or a new sign-in in between drops it. Keyring writes
 * and removals pass one at a time through secretQueue, and refusals become user-facing Errors
 * through errorFrom and the known table.
 */
#include "FirebaseAuth.h"

#include "CloudErrors.h"

#include "core/BoundedFile.h"
#include "core/Environment.h"
#include "core/FileAside.h"
#include "core/Log.h"
#include "core/PrivateFiles.h"
#include "core/Shared.h"
#include "platform/Platform.h"
#include "platform/SecretStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrlQuery>

#include <utility>

namespace tevu {

namespace firebaseAuth {

// The domain of every Error this file builds.
const QString errorDomain = QStringLiteral("FirebaseAuth");

namespace {
// One row of the lookup: a server code, the app's code and the text shown. Several server codes
// may share one app code.
struct Known {
    const char* serverCode;
    qint64 code;
    const char* text;
};

// The service's codes and what the user reads for them.
const Known known[] = {
    {"EMAIL_EXISTS", authCode::emailAlreadyInUse, "The email address is already in use by another account."},
    {"EMAIL_NOT_FOUND", authCode::userNotFound, "There is no account with this email address."},
    {"INVALID_PASSWORD", authCode::wrongPassword, "The password is incorrect."},
    {"INVALID_LOGIN_CREDENTIALS", authCode::wrongPassword, "The email address or password is incorrect."},
    {"INVALID_EMAIL", authCode::invalidEmail, "The email address is badly formatted."},
    {"MISSING_EMAIL", authCode::missingField, "An email address is required."},
    {"MISSING_PASSWORD", authCode::missingField, "A password is required."},
    {"WEAK_PASSWORD", authCode::weakPassword, "The password must be at least 6 characters long."},
    {"USER_DISABLED", authCode::userDisabled, "This account has been disabled."},
    {"TOO_MANY_ATTEMPTS_TRY_LATER", authCode::tooManyRequests, "Too many attempts. Try again later."},
    {"OPERATION_NOT_ALLOWED", authCode::operationNotAllowed, "This way of signing in is not enabled."},
    {"ADMIN_ONLY_OPERATION", authCode::operationNotAllowed, "This way of signing in is not enabled."},
    {"INVALID_IDP_RESPONSE", authCode::invalidCredential, "The Google credential is malformed or has expired."},
    {"INVALID_CREDENTIAL", authCode::invalidCredential, "The credential is malformed or has expired."},
    {"FEDERATED_USER_ID_ALREADY_LINKED", authCode::invalidCredential,
     "This Google account is already linked to another user."},
    {"TOKEN_EXPIRED", authCode::userTokenExpired, "Your sign-in has expired. Please sign in again."},
    {"INVALID_REFRESH_TOKEN", authCode::userTokenExpired, "Your sign-in has expired. Please sign in again."},
    {"INVALID_ID_TOKEN", authCode::userTokenExpired, "Your sign-in has expired. Please sign in again."},
    {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", authCode::userTokenExpired, "Your sign-in has expired. Please sign in again."},
    {"USER_NOT_FOUND", authCode::userTokenExpired, "Your sign-in has expired. Please sign in again."},
    {"API_KEY_INVALID", authCode::invalidAPIKey, "The app's API key for sign-in is not valid."},
};
}  // namespace

// Reads error.message in the Identity Toolkit form first, then error as a plain string. A body
// that is not JSON, or has neither, yields an empty string.
QString serverCode(const QByteArray& body)
{
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    QString message = root.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = root.value(QStringLiteral("error")).toString();  // Secure Token's OAuth form: {"error": "..."}
    // Some codes carry a detail: "WEAK_PASSWORD : Password should be at least 6 characters".
    const qsizetype detail = message.indexOf(QLatin1String(" : "));
    // Example: "WEAK_PASSWORD : Password should be at least 6 characters" has the separator at
    // index 13 and is cut to "WEAK_PASSWORD".
    if (detail >= 0)
        message.truncate(detail);
    message = message.trimmed();
    // The invalid-key answer comes as prose rather than a code, so it is matched by its words
    // after the truncation and mapped to the table's API_KEY_INVALID row.
    if (message.contains(QLatin1String("API key not valid")))
        return QStringLiteral("API_KEY_INVALID");
    return message;
}

// Checks run in a fixed order: transport failures first, then any 5xx whatever its body, then the
// table by exact code. A 503 carrying TOKEN_EXPIRED is therefore still a server error and not an
// expired sign-in.
Error errorFrom(const HttpResponse& response)
{
    if (response.failure == HttpResponse::Failure::timeout)
        return {errorDomain, authCode::timeout, QStringLiteral("The sign-in service did not answer in time.")};
    if (response.failure == HttpResponse::Failure::transport)
        return {errorDomain, authCode::networkError,
                QStringLiteral("A network error occurred. Check the connection and try again.")};
    // A failing server says nothing about the account, whatever words its answer carries.
    if (response.status >= 500)
        return {errorDomain, authCode::serverError,
                QStringLiteral("The sign-in service failed (HTTP %1). Try again later.").arg(response.status)};
    const QString code = serverCode(response.body);
    // The first matching row wins. The comparison is exact and case-sensitive, so a lower-case
    // code falls through to the generic branch below.
    for (const Known& entry : known) {
        if (code == QLatin1String(entry.serverCode))
            return {errorDomain, entry.code, QString::fromUtf8(entry.text)};
    }
    // An unknown code is quoted to the user, e.g. "Sign-in failed (SOME_CODE).".
    if (!code.isEmpty())
        return {errorDomain, authCode::internalError, QStringLiteral("Sign-in failed (%1).").arg(code)};
    // No code at all, e.g. an empty body with status 404, gives "Sign-in failed (HTTP 404).".
    return {errorDomain, authCode::internalError,
            QStringLiteral("Sign-in failed (HTTP %1).").arg(response.status)};
}
}  // namespace firebaseAuth

namespace {
// The error for an answer that succeeded but lacks fields this file needs; the argument names what
// was missing.
Error malformed(const QString& what)
{
    return {firebaseAuth::errorDomain, authCode::malformedAnswer,
            QStringLiteral("The sign-in service's answer could not be read (%1).").arg(what)};
}

// Same code and text as the token-expiry rows of the table, for cases that have no server answer
// to pass to errorFrom.
Error expired()
{
    return {firebaseAuth::errorDomain, authCode::userTokenExpired,
            QStringLiteral("Your sign-in has expired. Please sign in again.")};
}

// The service's refusals after which the refresh token will never work again: the session is over. A
// server that fails (5xx), cannot be reached or answers in a way we cannot read says nothing about the
// session: it stays for the next try.
bool endsSession(const HttpResponse& response)
{
    static const QStringList codes{QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("INVALID_REFRESH_TOKEN"),
                                   QStringLiteral("USER_DISABLED"), QStringLiteral("USER_NOT_FOUND"),
                                   QStringLiteral("INVALID_GRANT")};
    // Only answered 4xx responses qualify. toUpper lets the OAuth form's lower-case
    // "invalid_grant" match INVALID_GRANT. A 400 with any other code keeps the session.
    return response.answered() && response.status >= 400 && response.status < 500
        && codes.contains(firebaseAuth::serverCode(response.body).toUpper());
}

// Absent, non-string and empty values all become nullopt, so an empty email in an answer reads as
// no email.
std::optional<QString> optionalText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

// "3600" (Identity Toolkit) or 3600 (some proxies): seconds.
std::optional<qint64> seconds(const QJsonValue& value)
{
    bool ok = value.isDouble();
    qint64 number = qint64(value.toDouble());
    if (value.isString())
        number = value.toString().toLongLong(&ok);
    if (!ok || number <= 0)
        return std::nullopt;
    return number;
}

// Null when the environment has no platform or the platform has no secret store. Every keyring
// step checks for this and skips itself.
SecretStore* secrets()
{
    const auto& platform = env().platform;
    return platform ? platform->secretStore.get() : nullptr;
}
}  // namespace

// The signed-in user's tokens, held in memory only. In every path of this file it is created and
// reset together with user.
struct FirebaseAuth::Session {
    QString idToken;
    // Compared against the scheduler's now() in getIDToken. After a restore it is zero and idToken
    // is empty, so the first request always refreshes.
    Duration idTokenExpiry{0};  // on the scheduler's monotonic clock
    QString refreshToken;       // empty until read from the keyring
    // Set when the token was read from legacySecretKey. refreshFinished uses it to choose between
    // ending the session on a uid mismatch and moving the token to this folder's own entry.
    bool fromLegacyEntry = false;  // the token came from the entry every data folder shared
};

// Reads services and paths from env(), so the environment must be set up before the first call.
FirebaseAuth::Options FirebaseAuth::defaultOptions()
{
    const ServicesConfig& services = env().services;
    Options options;
    options.authBaseURL = services.firebaseAuthBaseURL;
    options.tokenBaseURL = services.firebaseTokenBaseURL;
    options.apiKey = services.firebaseApiKey;
    options.projectId = services.firebaseProjectId;
    // The session file and the keyring key both derive from the same data folder, so each folder
    // gets its own pair.
    options.sessionFile = env().paths->dataDir() + QStringLiteral("/firebase-session.json");
    options.secretKey = secretKeyFor(services.firebaseProjectId, env().paths->dataDir());
    // The legacy key has no folder tag, so every data folder of one project reads the same entry.
    options.legacySecretKey = QStringLiteral("firebase-refresh-token/") + services.firebaseProjectId;
    return options;
}

QString FirebaseAuth::secretKeyFor(const QString& projectId, const QString& dataDir)
{
    // The folder as named, not as resolved: the name is the same on every start, also before the folder
    // exists (a link resolved once it does would name another entry).
    const QString path = QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath());
    // The tag is the first 16 hex characters (8 bytes) of the SHA-256 of the cleaned absolute
    // path. "a/./b" and "a/b" therefore give the same tag.
    const QByteArray tag = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("firebase-refresh-token/") + projectId + QLatin1Char('/') + QString::fromLatin1(tag);
}

FirebaseAuth& FirebaseAuth::shared()
{
    // A subclass whose default constructor passes defaultOptions(), so sharedInstance can build
    // the app-wide client with no arguments.
    struct SharedAuth : FirebaseAuth {
        SharedAuth() : FirebaseAuth(defaultOptions()) {}
    };
    return sharedInstance<SharedAuth>();
}

FirebaseAuth::FirebaseAuth(Options options, QObject* parent)
    : QObject(parent), config(std::move(options)), http(new HttpClient(this))
{
    // Runs before anyone can connect to currentUserChanged, so no signal is emitted for a restored
    // user; callers read currentUser() instead.
    restoreSession();
}

FirebaseAuth::~FirebaseAuth() = default;

// Restores only the public record. The session it creates has no tokens, so the first getIDToken
// goes to the keyring. A missing file means signed out, an unreadable one is left in place, and
// one without a uid is moved aside.
void FirebaseAuth::restoreSession()
{
    if (config.sessionFile.isEmpty())
        return;
    const BoundedFile file = BoundedFile::read(config.sessionFile, maxSessionFileSize);
    if (file.status == BoundedFile::Status::missing)
        return;
    if (file.status == BoundedFile::Status::unreadable) {
        log(QStringLiteral("⚠️ The saved sign-in session could not be opened (") + file.problem
            + QStringLiteral("); signed out for this run"));
        return;
    }
    const QJsonObject record = QJsonDocument::fromJson(file.bytes).object();
    const QString uid = record.value(QStringLiteral("uid")).toString();
    if (uid.isEmpty()) {
        // The reason is appended only for the tooLarge status.
        const QString why = file.status == BoundedFile::Status::tooLarge ? QStringLiteral(" (") + file.problem + u')'
                                                                          : QString();
        // An empty result means the file could not be moved; both outcomes leave the user signed
        // out for this run.
        const QString aside = moveFileAside(config.sessionFile, env().scheduler->wallClock());
        if (aside.isEmpty())
            log(QStringLiteral("⚠️ The saved sign-in session could not be read") + why
                + QStringLiteral(" nor moved aside; signed out for this run"));
        else
            log(QStringLiteral("⚠️ The saved sign-in session could not be read") + why
                + QStringLiteral("; it was moved to ") + aside);
        return;
    }
    // A session of another project (the services configuration changed) is left alone, not used.
    if (record.value(QStringLiteral("projectId")).toString() != config.projectId)
        return;
    // A missing isAnonymous reads as false.
    user = FirebaseUser{uid, optionalText(record, QStringLiteral("email")),
                        optionalText(record, QStringLiteral("displayName")),
                        record.value(QStringLiteral("isAnonymous")).toBool()};
    session = std::make_unique<Session>();
}

// Nothing is written without a user or a file path. Tokens never go into this file, only the
// public record.
void FirebaseAuth::saveSession()
{
    if (config.sessionFile.isEmpty() || !user)
        return;
    QJsonObject record{{QStringLiteral("projectId"), config.projectId}, {QStringLiteral("uid"), user->uid},
                       {QStringLiteral("isAnonymous"), user->isAnonymous}};
    if (user->email)
        record.insert(QStringLiteral("email"), *user->email);
    if (user->displayName)
        record.insert(QStringLiteral("displayName"), *user->displayName);
    // The folder is made first, since the save file is created inside it.
    privatefiles::makeFolder(QFileInfo(config.sessionFile).absolutePath());
    QSaveFile file(config.sessionFile);
    if (!file.open(QIODevice::WriteOnly)) {
        log(QStringLiteral("⚠️ The sign-in session could not be saved (") + file.errorString()
            + QStringLiteral("); it lasts for this run only"));
        return;
    }
    // Permissions are set on the file before any byte is written.
    file.setPermissions(privatefiles::fileMode);
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    // A failure is only logged: the user stays signed in in memory.
    if (!file.commit())
        log(QStringLiteral("⚠️ The sign-in session could not be saved (") + file.errorString()
            + QStringLiteral("); it lasts for this run only"));
}

// Keyring operations run one after another, so that a sign-out's removal can never be overtaken by the
// write of the session it ends.
void FirebaseAuth::queueSecret(std::function<void(std::function<void()>)> operation)
{
    // An operation receives next and must call it exactly once when done. Until then secretBusy
    // stays true and later operations wait.
    secretQueue.push_back(std::move(operation));
    if (!secretBusy)
        runSecretQueue();
}

// Pops the front and starts it. The operation's next re-enters here, so the queue drains one by
// one, and an empty queue clears secretBusy.
void FirebaseAuth::runSecretQueue()
{
    if (secretQueue.empty()) {
        secretBusy = false;
        return;
    }
    secretBusy = true;
    auto operation = std::move(secretQueue.front());
    secretQueue.erase(secretQueue.begin());
    // If the client is destroyed while a keyring call runs, next does nothing and the rest of the
    // queue is not run.
    QPointer<FirebaseAuth> self(this);
    operation([self] {
        if (self)
            self->runSecretQueue();
    });
}

void FirebaseAuth::accountRequest(const QString& operation, const QJsonObject& body, UserDone done)
{
    // signUp without an email is the anonymous sign-in, the only case where the new user is marked
    // anonymous.
    const bool anonymous = operation == QLatin1String("signUp") && !body.contains(QStringLiteral("email"));
    QPointer<FirebaseAuth> self(this);
    http->postJson(accountsURL(operation), QJsonDocument(body).toJson(QJsonDocument::Compact), {}, config.timeout, this,
                   [self, anonymous, done = std::move(done)](const HttpResponse& response) {
                       // Answers arriving after destruction are dropped without calling done.
                       if (!self)
                           return;
                       if (!response.success()) {
                           done(std::nullopt, firebaseAuth::errorFrom(response));
                           return;
                       }
                       const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
                       // signInWithIdp reports some refusals inside a successful answer.
                       if (answer.contains(QStringLiteral("errorMessage"))) {
                           // The refusal is rebuilt as a 400 in the Identity Toolkit error shape,
                           // so errorFrom skips its 5xx branch and serverCode finds the message.
                           // For example, errorMessage FEDERATED_USER_ID_ALREADY_LINKED maps to
                           // invalidCredential.
                           HttpResponse refused = response;
                           refused.status = 400;
                           refused.body = QJsonDocument(QJsonObject{
                               {QStringLiteral("error"), QJsonObject{{QStringLiteral("message"),
                                                                      answer.value(QStringLiteral("errorMessage"))}}}})
                                              .toJson();
                           done(std::nullopt, firebaseAuth::errorFrom(refused));
                           return;
                       }
                       // A success whose fields are missing still fails there with
                       // malformedAnswer, leaving the current session untouched.
                       self->adoptSession(answer, anonymous, done);
                   });
}

// Validates before changing anything: a missing uid or token, or an expiresIn that is not
// positive, is reported as malformed and keeps the previous user.
void FirebaseAuth::adoptSession(const QJsonObject& answer, bool isAnonymous, UserDone done)
{
    const QString uid = answer.value(QStringLiteral("localId")).toString();
    const QString idToken = answer.value(QStringLiteral("idToken")).toString();
    const QString refreshToken = answer.value(QStringLiteral("refreshToken")).toString();
    const auto lifetime = seconds(answer.value(QStringLiteral("expiresIn")));
    if (uid.isEmpty() || idToken.isEmpty() || refreshToken.isEmpty() || !lifetime) {
        done(std::nullopt, malformed(QStringLiteral("no user id or tokens")));
        return;
    }
    // Makes late answers of the previous session (refreshes, renames, keyring reads) drop
    // themselves.
    ++generation;
    user = FirebaseUser{uid, optionalText(answer, QStringLiteral("email")),
                        optionalText(answer, QStringLiteral("displayName")), isAnonymous};
    session = std::make_unique<Session>();
    session->idToken = idToken;
    // Example: expiresIn "3600" at time T gives T+3600 s, which getIDToken treats as fresh until
    // T+3300 s.
    session->idTokenExpiry = env().scheduler->now() + std::chrono::seconds(*lifetime);
    session->refreshToken = refreshToken;
    // The file is saved before the keyring write completes. A restart in between finds the user
    // but no token in the own entry, which may end the session at the first refresh.
    saveSession();
    const QString key = config.secretKey;
    // Queued behind any removal from an earlier signOut, so that removal cannot erase this new
    // token.
    queueSecret([key, refreshToken](std::function<void()> next) {
        SecretStore* store = secrets();
        if (!store) {
            next();
            return;
        }
        store->write(key, refreshToken.toUtf8(), [next](const SecretStore::Outcome& outcome) {
            if (!outcome.ok())
                log(QStringLiteral("⚠️ The sign-in could not be kept in the keyring (") + outcome.detail
                    + QStringLiteral("); it lasts for this run only"));
            next();
        });
    });
    // Copied before the signal, because a slot may sign out and reset user.
    const FirebaseUser signedIn = *user;
    Q_EMIT currentUserChanged();
    // Waiters parked for the previous session are re-asked through getIDToken and now get the new
    // idToken.
    serveWaiters(std::nullopt, true);
    done(signedIn, std::nullopt);
}

void FirebaseAuth::signIn(const QString& email, const QString& password, UserDone done)
{
    // returnSecureToken asks the service for idToken and refreshToken, which adoptSession
    // requires.
    accountRequest(QStringLiteral("signInWithPassword"),
                   {{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
                    {QStringLiteral("returnSecureToken"), true}},
                   std::move(done));
}

void FirebaseAuth::createUser(const QString& email, const QString& password, UserDone done)
{
    accountRequest(QStringLiteral("signUp"),
                   {{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
                    {QStringLiteral("returnSecureToken"), true}},
                   std::move(done));
}

// The Google tokens travel as a form-encoded postBody string, with requestUri sent as a fixed
// value.
void FirebaseAuth::signInWithGoogle(const QString& googleIdToken, const QString& googleAccessToken, UserDone done)
{
    QUrlQuery credential;
    credential.addQueryItem(QStringLiteral("id_token"), QString::fromLatin1(QUrl::toPercentEncoding(googleIdToken)));
    credential.addQueryItem(QStringLiteral("access_token"),
                            QString::fromLatin1(QUrl::toPercentEncoding(googleAccessToken)));
    credential.addQueryItem(QStringLiteral("providerId"), QStringLiteral("google.com"));
    accountRequest(QStringLiteral("signInWithIdp"),
                   {{QStringLiteral("postBody"), credential.toString(QUrl::FullyEncoded)},
                    {QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                    {QStringLiteral("returnIdpCredential"), true},
                    {QStringLiteral("returnSecureToken"), true}},
                   std::move(done));
}

void FirebaseAuth::signInAnonymously(Done done)
{
    // The body has no email, so accountRequest marks the user anonymous. The user itself is
    // dropped and only the error reaches done.
    accountRequest(QStringLiteral("signUp"), {{QStringLiteral("returnSecureToken"), true}},
                   [done = std::move(done)](const std::optional<FirebaseUser>&, const std::optional<Error>& error) {
                       done(error);
                   });
}

void FirebaseAuth::updateDisplayName(const QString& displayName, Done done)
{
    QPointer<FirebaseAuth> self(this);
    // The generation at call time. If another user signs in before the update answers, the local
    // record is left alone, though done still reports success.
    const quint64 requested = generation;
    getIDToken(false, [self, requested, displayName, done = std::move(done)](const std::optional<QString>& token,
                                                                              const std::optional<Error>& error) {
        if (!self)
            return;
        // A missing token without an error means nobody is signed in; this is reported as expired.
        if (error || !token) {
            done(error ? error : std::optional<Error>(expired()));
            return;
        }
        const QJsonObject body{{QStringLiteral("idToken"), *token},
                               {QStringLiteral("displayName"), displayName},
                               {QStringLiteral("returnSecureToken"), false}};
        self->http->postJson(self->accountsURL(QStringLiteral("update")), QJsonDocument(body).toJson(QJsonDocument::Compact),
                             {}, self->config.timeout, self,
                             [self, requested, displayName, done](const HttpResponse& response) {
                                 // Failures are mapped like sign-in failures, and local state is
                                 // unchanged.
                                 if (!response.success()) {
                                     done(firebaseAuth::errorFrom(response));
                                     return;
                                 }
                                 // Only the local copy and the file change. The ID token is not
                                 // renewed, since returnSecureToken is false.
                                 if (self->generation == requested && self->user) {
                                     self->user->displayName = displayName;
                                     self->saveSession();
                                     Q_EMIT self->currentUserChanged();
                                 }
                                 done(std::nullopt);
                             });
    });
}

// A token counts as fresh while more than tokenRefreshMargin remains. Otherwise the caller joins
// waiters, and at most one refresh runs for all of them.
void FirebaseAuth::getIDToken(bool forceRefresh, TokenDone done)
{
    // No user gives (nullopt, nullopt), not an error.
    if (!user || !session) {
        done(std::nullopt, std::nullopt);
        return;
    }
    const bool fresh = !session->idToken.isEmpty()
        && session->idTokenExpiry - env().scheduler->now() > tokenRefreshMargin;
    if (fresh && !forceRefresh) {
        done(session->idToken, std::nullopt);
        return;
    }
    waiters.push_back(std::move(done));
    // A refresh already in flight will serve this waiter too.
    if (!refreshing)
        refresh();
}

// Needs a session, which getIDToken checks before calling. Uses the in-memory refresh token when
// there is one, otherwise it reads the keyring.
void FirebaseAuth::refresh()
{
    refreshing = true;
    if (!session->refreshToken.isEmpty()) {
        refreshWith(session->refreshToken);
        return;
    }
    SecretStore* store = secrets();
    // A missing keyring does not end the session: the user stays signed in and the waiters get
    // keychainError.
    if (!store) {
        refreshing = false;
        serveWaiters(Error{firebaseAuth::errorDomain, authCode::keychainError,
                           QStringLiteral("There is no keyring to read the sign-in from.")});
        return;
    }
    readRefreshToken(config.secretKey);
}

// Reads one keyring entry. It is called with config.secretKey and, when that entry is empty, once
// more with the legacy key.
void FirebaseAuth::readRefreshToken(const QString& key)
{
    QPointer<FirebaseAuth> self(this);
    const quint64 requested = generation;
    const bool legacy = key != config.secretKey;
    secrets()->read(key, [self, requested, legacy](const SecretStore::Outcome& outcome,
                                                   const std::optional<QByteArray>& secret) {
        if (!self)
            return;
        // A sign-in or sign-out happened during the read, so the token belongs to an older
        // session; the waiters are re-served from the current one.
        if (self->generation != requested) {
            self->refreshing = false;
            self->serveWaiters(std::nullopt, true);
            return;
        }
        // Both notFound and an empty successful read count as missing.
        const bool missing =
            outcome.failure == SecretStore::Failure::notFound || (outcome.ok() && (!secret || secret->isEmpty()));
        // The second read runs with legacy true, so it cannot recurse again.
        if (missing && !legacy && !self->config.legacySecretKey.isEmpty()) {
            // Kept by an earlier version under the entry all data folders shared.
            self->readRefreshToken(self->config.legacySecretKey);
            return;
        }
        // Neither entry holds a token, so the session can never refresh and it ends.
        if (missing) {
            self->refreshing = false;
            self->endSession(QStringLiteral("its token is no longer in the keyring"), expired());
            return;
        }
        if (!outcome.ok()) {
            // A locked or missing keyring may come back: the session stays.
            self->refreshing = false;
            self->serveWaiters(Error{firebaseAuth::errorDomain, authCode::keychainError,
                                     QStringLiteral("The keyring could not be read (%1).").arg(outcome.detail)});
            return;
        }
        // Cached so later refreshes skip the keyring.
        self->session->refreshToken = QString::fromUtf8(*secret);
        self->session->fromLegacyEntry = legacy;
        self->refreshWith(self->session->refreshToken);
    });
}

// Trailing slashes are stripped, so a base of "x//" becomes "x/v1/token?key=" followed by the API
// key.
void FirebaseAuth::refreshWith(const QString& refreshToken)
{
    QString base = config.tokenBaseURL;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QStringLiteral("/v1/token"));
    url.setQuery({{QStringLiteral("key"), config.apiKey}});
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), QString::fromLatin1(QUrl::toPercentEncoding(refreshToken)));
    const quint64 requested = generation;
    QPointer<FirebaseAuth> self(this);
    // Posts the form as application/x-www-form-urlencoded. The generation at send time travels
    // with the answer.
    http->send("POST", url, {{"Content-Type", "application/x-www-form-urlencoded"}},
               form.toString(QUrl::FullyEncoded).toUtf8(), config.timeout, this,
               [self, requested](const HttpResponse& response) {
                   if (self)
                       self->refreshFinished(requested, response);
               });
}

void FirebaseAuth::refreshFinished(quint64 requested, const HttpResponse& response)
{
    // Cleared first, so anything a waiter's callback starts may begin a new refresh.
    refreshing = false;
    if (requested != generation || !session) {
        // The user signed out or another one signed in meanwhile: this answer belongs to nobody.
        serveWaiters(std::nullopt, true);
        return;
    }
    // Only refusals that endsSession recognizes sign the user out. All others keep the session and
    // pass the error to the waiters.
    if (!response.success()) {
        if (endsSession(response)) {
            endSession(QStringLiteral("the service no longer accepts it"), firebaseAuth::errorFrom(response));
            return;
        }
        // Anything else (a failing or unreachable server) may pass: the session stays for the next try.
        serveWaiters(firebaseAuth::errorFrom(response));
        return;
    }
    const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
    const QString idToken = answer.value(QStringLiteral("id_token")).toString();
    const QString refreshToken = answer.value(QStringLiteral("refresh_token")).toString();
    const QString uid = answer.value(QStringLiteral("user_id")).toString();
    const auto lifetime = seconds(answer.value(QStringLiteral("expires_in")));
    // Checked before the general mismatch test. For a legacy token a foreign uid ends the session,
    // while for this folder's own token it is only a malformed answer.
    if (!uid.isEmpty() && uid != user->uid && session->fromLegacyEntry) {
        // The shared entry holds the session of another data folder, which overwrote this one's: this one's
        // token is gone. The entry stays for the folder it belongs to.
        endSession(QStringLiteral("its token in the keyring belongs to another sign-in"), expired());
        return;
    }
    // A missing user_id is accepted; only one that is present and different is refused.
    if (idToken.isEmpty() || !lifetime || (!uid.isEmpty() && uid != user->uid)) {
        serveWaiters(malformed(QStringLiteral("no usable ID token")));
        return;
    }
    session->idToken = idToken;
    session->idTokenExpiry = env().scheduler->now() + std::chrono::seconds(*lifetime);
    // Migration: the token (the rotated one if the answer gave one) is written under this folder's
    // key, then the legacy entry is removed. Both go through the queue, so the removal always
    // follows the write.
    if (session->fromLegacyEntry) {
        // The shared entry proved to be this user's: it moves to this data folder's own entry.
        session->fromLegacyEntry = false;
        session->refreshToken = refreshToken.isEmpty() ? session->refreshToken : refreshToken;
        keepRefreshToken(session->refreshToken);
        const QString legacyKey = config.legacySecretKey;
        queueSecret([legacyKey](std::function<void()> next) {
            if (SecretStore* store = secrets())
                store->remove(legacyKey, [next](const SecretStore::Outcome&) { next(); });
            else
                next();
        });
    } else if (!refreshToken.isEmpty() && refreshToken != session->refreshToken) {
        // A rotated refresh token is stored only when it differs, which avoids a keyring write on
        // every refresh.
        session->refreshToken = refreshToken;
        keepRefreshToken(refreshToken);
    }
    serveWaiters(std::nullopt);
}

// Write failures are ignored here; the in-memory token still serves this run.
void FirebaseAuth::keepRefreshToken(const QString& refreshToken)
{
    const QString key = config.secretKey;
    queueSecret([key, refreshToken](std::function<void()> next) {
        if (SecretStore* store = secrets())
            store->write(key, refreshToken.toUtf8(), [next](const SecretStore::Outcome&) { next(); });
        else
            next();
    });
}

void FirebaseAuth::serveWaiters(const std::optional<Error>& error, bool sessionChanged)
{
    // Waiters are taken out first, since a callback or a getIDToken re-ask may add new ones. Those
    // wait for the next refresh instead of being served in this loop.
    auto pending = std::move(waiters);
    waiters.clear();
    for (auto& waiter : pending) {
        // Order: an error first, then a session change, then the token in hand. No token and no
        // error is given only when nobody is signed in or no ID token is held.
        if (error)
            waiter(std::nullopt, error);
        else if (sessionChanged)
            getIDToken(false, std::move(waiter));  // asked of an earlier session: serve it from this one
        else if (user && session && !session->idToken.isEmpty())
            waiter(session->idToken, std::nullopt);
        else
            waiter(std::nullopt, std::nullopt);
    }
}

void FirebaseAuth::endSession(const QString& why, const Error& error)
{
    // The waiting requests hear the refusal once the user is gone, so that nobody takes it for a failure
    // of a session that still stands.
    auto pending = std::exchange(waiters, {});
    log(QStringLiteral("🔐 The saved sign-in ended: ") + excerpt(why));
    // Also deletes the file and queues the keyring removal, so the next run starts signed out.
    signOut();
    Q_EMIT sessionEnded();
    for (auto& waiter : pending)
        waiter(std::nullopt, error);
}

// Bumps generation even with no user, so every answer in flight is dropped. The keyring removal is
// queued behind any pending write. Re-asked waiters get (nullopt, nullopt).
std::optional<Error> FirebaseAuth::signOut()
{
    const bool hadUser = user.has_value();
    ++generation;
    user.reset();
    session.reset();
    std::optional<Error> failure;
    // A failure only when the file exists and cannot be removed; a missing file is not an error.
    if (!config.sessionFile.isEmpty() && QFile::exists(config.sessionFile) && !QFile::remove(config.sessionFile))
        failure = Error{firebaseAuth::errorDomain, authCode::internalError,
                        QStringLiteral("The saved sign-in could not be removed from %1.").arg(config.sessionFile)};
    const QString key = config.secretKey;
    queueSecret([key](std::function<void()> next) {
        SecretStore* store = secrets();
        if (!store) {
            next();
            return;
        }
        store->remove(key, [next](const SecretStore::Outcome& outcome) {
            if (!outcome.ok())
                log(QStringLiteral("⚠️ The sign-in could not be removed from the keyring (") + outcome.detail
                    + QStringLiteral(")"));
            next();
        });
    });
    // No signal is emitted when nobody was signed in.
    if (hadUser)
        Q_EMIT currentUserChanged();
    serveWaiters(std::nullopt, true);
    return failure;
}

// Example: a base of "x/" and operation "signUp" give "x/v1/accounts:signUp?key=" followed by the
// API key.
QUrl FirebaseAuth::accountsURL(const QString& operation) const
{
    QString base = config.authBaseURL;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + QStringLiteral("/v1/accounts:") + operation);
    url.setQuery({{QStringLiteral("key"), config.apiKey}});
    return url;
}

}  // namespace tevu
