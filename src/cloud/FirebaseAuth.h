#pragma once

#include "HttpClient.h"

#include "core/Error.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

struct FirebaseUser {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> displayName;
    bool isAnonymous = false;

    bool operator==(const FirebaseUser& other) const = default;
};

// The hosted authentication service's errors, worded for the user. The domain is "FirebaseAuth".
namespace authCode {
constexpr qint64 invalidEmail = 17008;
constexpr qint64 wrongPassword = 17009;
constexpr qint64 tooManyRequests = 17010;
constexpr qint64 userNotFound = 17011;
constexpr qint64 emailAlreadyInUse = 17007;
constexpr qint64 userDisabled = 17005;
constexpr qint64 operationNotAllowed = 17006;
constexpr qint64 invalidCredential = 17004;
constexpr qint64 weakPassword = 17026;
constexpr qint64 missingField = 17034;
constexpr qint64 networkError = 17020;
constexpr qint64 userTokenExpired = 17021;
constexpr qint64 invalidAPIKey = 17023;
constexpr qint64 keychainError = 17995;
constexpr qint64 malformedAnswer = 17996;
constexpr qint64 serverError = 17997;
constexpr qint64 timeout = 17998;
constexpr qint64 internalError = 17999;
}  // namespace authCode

namespace firebaseAuth {
extern const QString errorDomain;
// The error for an answer of Identity Toolkit or Secure Token that is not a success.
Error errorFrom(const HttpResponse& response);
// The server's error code ("EMAIL_EXISTS", "WEAK_PASSWORD : ..." → "WEAK_PASSWORD"), empty when none.
QString serverCode(const QByteArray& body);
}  // namespace firebaseAuth

// Firebase Authentication over its public REST API (Identity Toolkit and Secure Token). The signed-in
// user's public record is kept in a small file so that a restart finds the session at once; its refresh
// token lives only in the keyring and is read when a new ID token is needed. Main thread only; every
// callback runs once on the main thread.
class FirebaseAuth : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString authBaseURL;   // Identity Toolkit; "/v1/accounts:..." is appended
        QString tokenBaseURL;  // Secure Token; "/v1/token" is appended
        QString apiKey;
        QString projectId;
        QString sessionFile;   // the signed-in user's public record
        QString secretKey;     // the keyring entry of the refresh token
        // An entry an earlier version kept the token under, shared by every data folder: read when secretKey
        // holds nothing, and taken over once the service confirms it is this user's. Empty: none.
        QString legacySecretKey;
        Duration timeout{HttpClient::defaultTimeout};
    };

    using UserDone = std::function<void(const std::optional<FirebaseUser>&, const std::optional<Error>&)>;
    using Done = std::function<void(const std::optional<Error>&)>;
    using TokenDone = std::function<void(const std::optional<QString>& token, const std::optional<Error>&)>;

    // The app's client, configured from the services configuration, with its session under the data folder.
    static FirebaseAuth& shared();
    static Options defaultOptions();
    // The keyring entry of the session kept under a data folder: one per project and data folder, so that two
    // profiles (two data folders of one user) never overwrite each other's sign-in.
    static QString secretKeyFor(const QString& projectId, const QString& dataDir);

    explicit FirebaseAuth(Options options, QObject* parent = nullptr);
    ~FirebaseAuth() override;

    std::optional<FirebaseUser> currentUser() const { return user; }

    void signIn(const QString& email, const QString& password, UserDone done);
    void createUser(const QString& email, const QString& password, UserDone done);
    // The current user's profile change: a new display name.
    void updateDisplayName(const QString& displayName, Done done);
    // Signs in with a Google credential: the ID token and access token of Google's token endpoint.
    void signInWithGoogle(const QString& googleIdToken, const QString& googleAccessToken, UserDone done);
    void signInAnonymously(Done done);
    // The current user's ID token: the one in hand while it has more than five minutes left, unless a
    // refresh is forced. No user: no token and no error.
    void getIDToken(bool forceRefresh, TokenDone done);
    // Forgets the session here (the account stays). An error only when the saved session could not be
    // removed from disk; the user is signed out in any case.
    std::optional<Error> signOut();

    static constexpr Duration tokenRefreshMargin{5 * 60 * 1000};
    // The saved session is a few hundred bytes: a much larger file is not read but moved aside.
    static constexpr qint64 maxSessionFileSize = 64 * 1024;

Q_SIGNALS:
    void currentUserChanged();
    // The service refused the session (revoked, password changed, account deleted or disabled) or its token
    // is gone from the keyring: the user is signed out here and has to sign in again. Emitted after the user
    // is gone and before the token requests that were waiting hear the refusal.
    void sessionEnded();

private:
    struct Session;
    void restoreSession();
    void accountRequest(const QString& operation, const QJsonObject& body, UserDone done);
    void adoptSession(const QJsonObject& answer, bool isAnonymous, UserDone done);
    void saveSession();
    void endSession(const QString& why, const Error& error);
    void refresh();
    void readRefreshToken(const QString& key);
    void refreshWith(const QString& refreshToken);
    void keepRefreshToken(const QString& refreshToken);
    void refreshFinished(quint64 generation, const HttpResponse& response);
    void serveWaiters(const std::optional<Error>& error, bool sessionChanged = false);
    void queueSecret(std::function<void(std::function<void()>)> operation);
    void runSecretQueue();

    QUrl accountsURL(const QString& operation) const;

    Options config;
    HttpClient* http;
    std::optional<FirebaseUser> user;
    std::unique_ptr<Session> session;
    quint64 generation = 0;  // moves on every sign-in and sign-out; late answers of an older session are dropped
    bool refreshing = false;
    std::vector<TokenDone> waiters;
    std::vector<std::function<void(std::function<void()>)>> secretQueue;
    bool secretBusy = false;
};

}  // namespace tevu
