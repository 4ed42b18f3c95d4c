/*
 * Tests the PKCE helpers, the builders for the authorisation query and the token request body,
 * token answer parsing, and LoopbackRedirect, the local HTTP listener that receives the browser
 * redirect. Listener tests run inside a FakeEnvironment whose clock is advanced by hand, so
 * timeouts are checked without real waiting. The visit helper makes real HTTP requests to the
 * listener and waits through settle until the reply finishes. Each listener is given a path, the
 * expected state, a timeout and a callback. The callback gets the redirect URL, or an empty value
 * when the wait times out.
 */
#include "cloud/GoogleOAuth.h"
#include "support/CloudTestSupport.h"
#include "support/TestRegistry.h"

#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// status stays 0 when the reply carries no HTTP status, for example when the connection fails.
struct BrowserVisit {
    int status = 0;
    QByteArray page;
};

// Plays the browser that Google sends back to the app.
BrowserVisit visit(FakeEnvironment& environment, const QString& url)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    BrowserVisit result;
    // The wait is handed to settle so the fake environment's events run while the request is in
    // flight.
    settle(environment, [&] { return reply->isFinished(); });
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body must be read before the reply is deleted.
    result.page = reply->readAll();
    delete reply;
    return result;
}
}  // namespace

// The PKCE texts, the authorisation and token requests, and the loopback listener that takes the redirect.
class GoogleOAuthTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void verifierAndChallengeHaveTheirForm();
    void challengeMatchesTheStandardExample();
    void authorizationQueryKeepsItsOrder();
    void tokenBodyKeepsItsOrder();
    void tokenAnswers_data();
    void tokenAnswers();
    void redirectWithTheRightStateIsTaken();
    void strayRequestsDoNotEndTheWait();
    void waitEndsAfterTheTimeout();
    void listenerIsOnlyOnLoopback();
};

void GoogleOAuthTest::verifierAndChallengeHaveTheirForm()
{
    // 43 characters is the length of 32 bytes in unpadded base64url; an S256 challenge is a
    // SHA-256 digest, which also has 32 bytes.
    const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    QStringList seen;
    // Twenty draws must all differ, which catches a fixed or repeating generator.
    for (int i = 0; i < 20; ++i) {
        const QString verifier = googleOAuth::generateCodeVerifier();
        QVERIFY2(form.match(verifier).hasMatch(), qPrintable(verifier));
        QVERIFY(form.match(googleOAuth::generateCodeChallenge(verifier)).hasMatch());
        QVERIFY(!seen.contains(verifier));
        seen.append(verifier);
    }
}

void GoogleOAuthTest::challengeMatchesTheStandardExample()
{
    // The example of the PKCE standard (RFC 7636, appendix B).
    QCOMPARE(googleOAuth::generateCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
             QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

void GoogleOAuthTest::authorizationQueryKeepsItsOrder()
{
    const QString url = googleOAuth::authorizationURL(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
                                                      QStringLiteral("123-abc.apps.googleusercontent.com"),
                                                      QStringLiteral("http://127.0.0.1:5000/oauth2callback"),
                                                      QStringLiteral("CHALLENGE"), QStringLiteral("STATE"));
    // The string is compared exactly, so parameter order counts. The redirect URI is
    // percent-encoded, and the spaces in the scope become %20.
    QCOMPARE(url, QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth?client_id=123-abc.apps.googleusercontent.com"
                                 "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Foauth2callback&response_type=code"
                                 "&scope=openid%20email%20profile&code_challenge=CHALLENGE&code_challenge_method=S256"
                                 "&prompt=select_account&state=STATE"));
}

void GoogleOAuthTest::tokenBodyKeepsItsOrder()
{
    // Slashes and colons in values are left as they are.
    QCOMPARE(googleOAuth::tokenRequestBody(QStringLiteral("4/0AbC-d_e"), QStringLiteral("client"),
                                           QStringLiteral("http://127.0.0.1:5000/oauth2callback"), QStringLiteral("VERIFIER")),
             QByteArray("code=4/0AbC-d_e&client_id=client&redirect_uri=http://127.0.0.1:5000/oauth2callback"
                        "&grant_type=authorization_code&code_verifier=VERIFIER"));
    // A code that tries to add a field of its own stays one value.
    QCOMPARE(googleOAuth::tokenRequestBody(QStringLiteral("x&grant_type=password"), QStringLiteral("c"), QStringLiteral("r"),
                                           QStringLiteral("v"), QStringLiteral("s3cr=t")),
             QByteArray("code=x%26grant_type%3Dpassword&client_id=c&redirect_uri=r&grant_type=authorization_code"
                        "&code_verifier=v&client_secret=s3cr%3Dt"));
}

void GoogleOAuthTest::tokenAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");
    // An answer is accepted only when both id_token and access_token are present as strings.
    QTest::newRow("both tokens") << QByteArray(R"({"id_token":"i","access_token":"a","expires_in":3599})") << true;
    QTest::newRow("an error body") << QByteArray(R"({"error":"invalid_grant"})") << false;
    QTest::newRow("an access token only") << QByteArray(R"({"access_token":"a"})") << false;
    QTest::newRow("a token that is a number") << QByteArray(R"({"id_token":1,"access_token":"a"})") << false;
    QTest::newRow("not JSON") << QByteArray("<html>") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void GoogleOAuthTest::tokenAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    QCOMPARE(googleOAuth::parseTokenAnswer(body).has_value(), accepted);
}

void GoogleOAuthTest::redirectWithTheRightStateIsTaken()
{
    FakeEnvironment environment;
    LoopbackRedirect listener;
    // The outer optional stays empty until the callback runs. An empty inner value means the
    // callback ran without a URL.
    std::optional<std::optional<QUrl>> outcome;
    QVERIFY(listener.listen(QStringLiteral("/oauth2callback"), QStringLiteral("s-1"), LoopbackRedirect::defaultTimeout,
                            [&](const std::optional<QUrl>& url) { outcome = url; }));
    QVERIFY(listener.redirectURI().startsWith(QLatin1String("http://127.0.0.1:")));
    // The code is sent percent-encoded, and the check on the next lines expects it decoded back to
    // a slash.
    const BrowserVisit page = visit(environment, listener.redirectURI() + QStringLiteral("?state=s-1&code=4%2F0Ab&scope=email"));
    QCOMPARE(page.status, 200);
    QVERIFY(page.page.contains("You are signed in."));
    QVERIFY(outcome && *outcome);
    QCOMPARE(QUrlQuery(**outcome).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), QStringLiteral("4/0Ab"));
    // After one accepted redirect the listener stops, so a second request cannot reach the
    // callback.
    QVERIFY(!listener.isListening());  // one redirect, then the port is closed
}

void GoogleOAuthTest::strayRequestsDoNotEndTheWait()
{
    FakeEnvironment environment;
    LoopbackRedirect listener;
    int calls = 0;
    QVERIFY(listener.listen(QStringLiteral("/oauth2callback"), QStringLiteral("s-1"), LoopbackRedirect::defaultTimeout,
                            [&](const std::optional<QUrl>&) { ++calls; }));
    // A wrong state and a missing state both get 400, and another path gets 404; none of them
    // calls the callback or stops the listener.
    QCOMPARE(visit(environment, listener.redirectURI() + QStringLiteral("?state=forged&code=evil")).status, 400);
    QCOMPARE(visit(environment, listener.redirectURI() + QStringLiteral("?code=no-state")).status, 400);
    // Sections 0 to 2 keep the scheme and the host with its port, dropping the callback path.
    const QString base = listener.redirectURI().section(QLatin1Char('/'), 0, 2);
    QCOMPARE(visit(environment, base + QStringLiteral("/favicon.ico")).status, 404);
    QCOMPARE(calls, 0);
    QVERIFY(listener.isListening());
    // A request with the right state ends the wait even when it carries an error; the callback
    // gets the URL to decide what to do.
    QCOMPARE(visit(environment, listener.redirectURI() + QStringLiteral("?state=s-1&error=access_denied")).status, 200);
    QCOMPARE(calls, 1);
}

void GoogleOAuthTest::waitEndsAfterTheTimeout()
{
    FakeEnvironment environment;
    LoopbackRedirect listener;
    std::optional<std::optional<QUrl>> outcome;
    QVERIFY(listener.listen(QStringLiteral("/oauth2callback"), QStringLiteral("s"), Duration(60000),
                            [&](const std::optional<QUrl>& url) { outcome = url; }));
    // One millisecond short of the timeout nothing fires; at exactly 60000 the callback gets an
    // empty value and listening stops.
    environment.clock().advance(Duration(59999));
    QVERIFY(!outcome);
    environment.clock().advance(Duration(1));
    QVERIFY(outcome && !*outcome);
    QVERIFY(!listener.isListening());
}

void GoogleOAuthTest::listenerIsOnlyOnLoopback()
{
    FakeEnvironment environment;
    LoopbackRedirect listener;
    QVERIFY(listener.listen(QStringLiteral("/oauth2callback"), QStringLiteral("s"), Duration(60000), [](auto) {}));
    const QUrl url(listener.redirectURI());
    QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    QHostAddress outside;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            outside = address;
    }
    if (outside.isNull())
        QSKIP("this machine has no address besides loopback");
    // Another machine (or anything not on loopback) cannot hand the app a code.
    QTcpSocket socket;
    socket.connectToHost(outside, quint16(url.port()));
    QVERIFY(!socket.waitForConnected(2000));
}

TEVU_TEST(GoogleOAuthTest)
#include "GoogleOAuthTest.moc"
