/*
 * Builds a throwaway home for the real binary. It points the XDG folders into a temporary
 * directory and names fake sign-in, token, Firestore, backend and Groq peers in a services.json
 * given by TEVU_SERVICES. It then signs in once in this process, so the session and the onboarding
 * flag are stored there. The destructor restores each variable it touched to its earlier value, or
 * unsets it.
 */
#include "SignedInHome.h"

#include "app/AppEnvironment.h"
#include "cloud/FirebaseAuth.h"
#include "core/Environment.h"
#include "core/Preferences.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tevu::test {

namespace {

constexpr int signInWait = 20000;

}  // namespace

SignedInHome::SignedInHome()
{
    // TEVU_SERVICES is recorded now, although it is set only later, so that the destructor
    // restores all four.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TEVU_SERVICES"})
        saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    // Each folder is the home's entry named after its variable, for example <home>/XDG_DATA_HOME,
    // the same path that dataHome() returns.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(QDir(home.path()).filePath(QString::fromLatin1(name))));
    // The sign-in route answers with the uid-1 account, whose user document is stored below with
    // 50 credits.
    identity.route("POST", "/v1/accounts:signInWithPassword",
                   PeerReply::json(R"({"localId":"uid-1","email":"ada@example.com","displayName":"Ada",
                                       "idToken":"id-uid-1","refreshToken":"refresh-uid-1","expiresIn":"3600"})"));
    identity.route("POST", "/v1/token", PeerReply::json(R"({"id_token":"id-fresh","refresh_token":"refresh-uid-1",
                                                           "expires_in":"3600","user_id":"uid-1"})"));
    firestore.putDocument(QStringLiteral("users/uid-1"),
                          {{QStringLiteral("credits"), FirestorePeer::doubleValue(50)},
                           {QStringLiteral("totalRequests"), FirestorePeer::integerValue(0)},
                           {QStringLiteral("subscriptionStatus"), FirestorePeer::stringValue(QStringLiteral("free"))}});
    backend.setGroqKey(groq.apiKey());

    const QString services = QDir(home.path()).filePath(QStringLiteral("services.json"));
    QFile file(services);
    // Without the file, TEVU_SERVICES is not set and no sign-in runs, so `ready` stays false.
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("backendBaseURL"), backend.baseUrl()},
                                         {QStringLiteral("groqBaseURL"), groq.baseUrl()},
                                         {QStringLiteral("firebaseApiKey"), QStringLiteral("test-key")},
                                         {QStringLiteral("firebaseProjectId"), QStringLiteral("demo-tevu")},
                                         {QStringLiteral("firebaseAuthBaseURL"), identity.baseUrl()},
                                         {QStringLiteral("firebaseTokenBaseURL"), identity.baseUrl()},
                                         {QStringLiteral("firestoreBaseURL"), firestore.baseUrl()}})
                   .toJson());
    file.close();
    qputenv("TEVU_SERVICES", QFile::encodeName(services));

    // Signed in once with this home: the session file, the refresh token in the keyring, onboarding done.
    auto environment = makeAppEnvironment(makeLinuxPlatform());
    // The environment is installed globally only for the sign-in and is removed before the local
    // one is destroyed at the end of the constructor.
    Environment::install(environment.get());
    bool signedIn = false;
    FirebaseAuth::shared().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret1"),
                                  [&signedIn](const auto& user, const auto&) { signedIn = user.has_value(); });
    // `ready` is false when the callback has not reported a user within 20 s.
    ready = waitUntil([&signedIn] { return signedIn; }, signInWait);
    // This is stored even when the sign-in failed.
    environment->preferences->setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    Environment::install(nullptr);
}

SignedInHome::~SignedInHome()
{
    // Variables that were unset before are removed rather than left set to empty.
    for (const Saved& variable : saved) {
        if (variable.wasSet)
            qputenv(variable.name, variable.value);
        else
            qunsetenv(variable.name);
    }
}

QString SignedInHome::dataHome() const
{
    return QDir(home.path()).filePath(QStringLiteral("XDG_DATA_HOME"));
}

}  // namespace tevu::test
