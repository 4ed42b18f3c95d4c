#pragma once

#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "support/CloudTestSupport.h"
#include "support/LogCapture.h"

#include "core/Shared.h"

#include <QCoreApplication>

#include <QJsonDocument>
#include <QTest>

namespace tevu::test {

// A unit test's hosted services: the database in memory, and one scripted peer for Identity Toolkit,
// Secure Token and Google's token endpoint.
struct ServicesFixture {
    FakeEnvironment environment;
    FirestorePeer firestore;
    HttpPeer identity;
    LogCapture logs;

    ServicesFixture()
    {
        ServicesConfig& services = environment.services();
        services.firestoreBaseURL = firestore.baseUrl();
        services.firebaseAuthBaseURL = identity.baseUrl();
        services.firebaseTokenBaseURL = identity.baseUrl();
        services.googleAuthURL = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
        services.googleTokenURL = identity.baseUrl() + QStringLiteral("/token");
        services.googleClientId = QStringLiteral("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
    }

    // The clients go first, so that the peers do not wait for their open connections when they stop.
    ~ServicesFixture()
    {
        resetSharedInstances();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool settle(const std::function<bool()>& done, int realMs = test::settleWaitMs) { return test::settle(environment, done, realMs); }

    static QByteArray signedIn(const QString& uid = QStringLiteral("uid-1"),
                               const QString& email = QStringLiteral("ada@example.com"),
                               const std::optional<QString>& displayName = QStringLiteral("Ada"))
    {
        QJsonObject answer{{QStringLiteral("localId"), uid}, {QStringLiteral("email"), email},
                           {QStringLiteral("idToken"), QStringLiteral("id-") + uid},
                           {QStringLiteral("refreshToken"), QStringLiteral("refresh-") + uid},
                           {QStringLiteral("expiresIn"), QStringLiteral("3600")}};
        if (displayName)
            answer.insert(QStringLiteral("displayName"), *displayName);
        return QJsonDocument(answer).toJson();
    }

    // Secure Token's answer to a refresh: a fresh ID token for the user.
    static QByteArray refreshedToken(const QString& uid = QStringLiteral("uid-1"))
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("id_token"), QStringLiteral("id-fresh")},
                                         {QStringLiteral("refresh_token"), QStringLiteral("refresh-") + uid},
                                         {QStringLiteral("expires_in"), QStringLiteral("3600")},
                                         {QStringLiteral("user_id"), uid}})
            .toJson();
    }

    // Runs a sign-in of the service and waits for its one completion.
    AuthResult await(const std::function<void(AuthService::Completion)>& start)
    {
        std::optional<AuthResult> result;
        start([&](const AuthResult& r) { result = r; });
        settle([&] { return result.has_value(); });
        return result.value_or(AuthResult{std::nullopt, Error{QStringLiteral("test"), 0, QStringLiteral("no completion")}});
    }

    // Signs the user in (Identity Toolkit on the peer) with a cloud document holding `credits`, and waits
    // until the ledger mirrors them.
    void signIn(double credits, const QString& uid = QStringLiteral("uid-1"))
    {
        firestore.putDocument(QStringLiteral("users/") + uid, userDocument(credits));
        identity.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn(uid, uid + QStringLiteral("@example.com"))));
        const AuthResult result = await([&](auto done) {
            AuthService::shared().signIn(uid + QStringLiteral("@example.com"), QStringLiteral("secret1"), done);
        });
        QVERIFY(result.user);
        QVERIFY(settle([&] { return CreditsService::shared().credits() == credits; }));
    }

    // The balance in the user's cloud document.
    std::optional<double> storedCredits(const QString& uid = QStringLiteral("uid-1")) const
    {
        const QJsonObject value = firestore.fields(QStringLiteral("users/") + uid).value_or(QJsonObject())
                                      .value(QStringLiteral("credits")).toObject();
        if (value.contains(QStringLiteral("doubleValue")))
            return value.value(QStringLiteral("doubleValue")).toDouble();
        if (value.contains(QStringLiteral("integerValue")))
            return value.value(QStringLiteral("integerValue")).toString().toDouble();
        return std::nullopt;
    }

    static QJsonObject userDocument(double credits, qint64 requests = 0)
    {
        return {{QStringLiteral("credits"), FirestorePeer::doubleValue(credits)},
                {QStringLiteral("totalRequests"), FirestorePeer::integerValue(requests)},
                {QStringLiteral("subscriptionStatus"), FirestorePeer::stringValue(QStringLiteral("free"))}};
    }
};

}  // namespace tevu::test
