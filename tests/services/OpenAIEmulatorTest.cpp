/*
 * Runs the request layer against the Firebase emulators. Each test signs up a fresh user through
 * AuthService and waits until CreditsService reports the starting balance of 50. It then points
 * the services at a FakeBackend and a FakeGroq on loopback and drives OpenAIService. The first
 * test checks three things: streamed answers arrive in order, each of three kinds of request
 * lowers the stored credits by its price, and each raises the request count. The second checks
 * that a cut, a refused and an unaffordable request leave the ledger and the counter untouched.
 */
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/OpenAIService.h"
#include "services/UsageTracker.h"
#include "support/AnswerRecorder.h"
#include "support/ChatStream.h"
#include "support/CloudTestSupport.h"
#include "support/FakeBackend.h"
#include "support/FakeGroq.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// Timeout in milliseconds for every QTRY_*_WITH_TIMEOUT below. Sign-up, balance loading and
// charges all finish asynchronously, so each check polls the event loop up to this long.
constexpr int wait = 30000;

}  // namespace

// The request layer end to end: a user signed up in the Authentication emulator, the ledger in the Firestore
// emulator under the project's security rules, the backend and Groq on loopback. The backend takes only the
// user's own ID tokens.
class OpenAIEmulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both tests need both emulators, located through the two environment variables named here.
    void init()
    {
        TEVU_REQUIRE_HARNESS("FIRESTORE_EMULATOR_HOST", "the Firestore emulator");
        TEVU_REQUIRE_HARNESS("FIREBASE_AUTH_EMULATOR_HOST", "the Authentication emulator");
    }
    void answersAreChargedToTheUsersDocument();
    void refusedAndFailedAnswersCostNothing();
};

void OpenAIEmulatorTest::answersAreChargedToTheUsersDocument()
{
    FakeBackend backend;
    FakeGroq groq;
    EmulatorEnvironment environment;
    LogCapture logs;
    // Set before sign-up and before the first request, so every call below reaches the loopback
    // fakes.
    environment.services().backendBaseURL = backend.baseUrl();
    environment.services().groqBaseURL = groq.baseUrl();

    // Filled by the sign-up callback. signUp completes asynchronously, so the QTRY below polls
    // until it is set.
    std::optional<AuthResult> signedUp;
    AuthService::shared().signUp(emulator::uniqueEmail(QStringLiteral("asker")), QStringLiteral("secret-pass"), std::nullopt,
                                 [&](const AuthResult& result) { signedUp = result; });
    QTRY_VERIFY_WITH_TIMEOUT(signedUp.has_value(), wait);
    // A result without a user means sign-up failed, and reading uid below would dereference
    // nothing.
    QVERIFY(signedUp->user);
    const QString uid = signedUp->user->uid;
    // Waiting for the balance of 50 ensures the credit gate sees funds before the first question.
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);
    // The fake backend accepts a token only when its user_id claim equals this user's uid, so a
    // request sent with another user's token would be refused.
    backend.setTokenCheck([uid](const QByteArray& token) {
        return FakeBackend::tokenClaims(token).value(QStringLiteral("user_id")).toString() == uid;
    });
    // The backend's key service hands out the fake Groq's key, which the web-search question
    // further down needs.
    backend.setGroqKey(groq.apiKey());
    OpenAIService& ai = OpenAIService::shared();

    // Ask about a selected text: the pieces in order, one completion, 0.01 and one request on the document.
    const QStringList pieces{QStringLiteral("The speed"), QStringLiteral(" of light"), QStringLiteral(" in vacuum.")};
    backend.streamChat(pieces, 5);
    AnswerRecorder ask;
    // The recorder's events read "chunk:<text>" for each piece, then "complete", as compared
    // below.
    ai.processText(AIAction::ask, QStringLiteral("E = mc²"), QStringLiteral("what is c?"), {}, ask.chunk(), ask.complete(),
                   ask.error());
    QTRY_VERIFY_WITH_TIMEOUT(ask.ended(), wait);
    QCOMPARE(ask.events, QStringList({"chunk:The speed", "chunk: of light", "chunk: in vacuum.", "complete"}));
    // The charge happens after completion, so it is polled: 50 - 0.01 = 49.99.
    QTRY_VERIFY_WITH_TIMEOUT(emulator::ledgerIs(uid, 49.99, 1), wait);
    // The local counter agrees with the count on the user's document.
    QCOMPARE(UsageTracker::shared().totalRequestCount, 1);

    // A question about an image costs 0.5.
    backend.streamVision({QStringLiteral("A diagram of a circuit.")});
    AnswerRecorder image;
    ai.analyzeImage(QStringLiteral("What is this?"), QStringLiteral("iVBORw0KGgo="), {}, false, std::nullopt, image.chunk(),
                    image.complete(), image.error());
    QTRY_VERIFY_WITH_TIMEOUT(image.ended(), wait);
    QCOMPARE(image.events.last(), QStringLiteral("complete"));
    // 49.99 - 0.5 = 49.49, and the document now counts 2 requests.
    QTRY_VERIFY_WITH_TIMEOUT(emulator::ledgerIs(uid, 49.49, 2), wait);

    // A free question with web search goes to Groq's web-search model with the key from the key service.
    groq.streamCompletion({QStringLiteral("It rained "), QStringLiteral("[source](https://example.com)")});
    AnswerRecorder search;
    // true turns on web search. The Groq key must first be fetched from the backend's key service.
    ai.askQuestion(QStringLiteral("Did it rain in Paris today?"), true, {}, search.chunk(), search.complete(), search.error());
    QTRY_VERIFY_WITH_TIMEOUT(search.ended(), wait);
    QCOMPARE(search.events.last(), QStringLiteral("complete"));
    // QJsonObject::keys() returns keys in sorted order, which is why the expected list below is
    // alphabetical. Exactly these three fields reach the web-search model.
    const QJsonObject sent = groq.completionRequests().first().json().object();
    QCOMPARE(sent.value(QStringLiteral("model")).toString(), QStringLiteral("groq/compound-mini"));
    QCOMPARE(sent.keys(), QStringList({"messages", "model", "stream"}));
    // One key fetch for the whole test.
    QCOMPARE(backend.keyRequests().size(), 1);
    // Web-search questions cost the text price: 49.49 - 0.01 = 49.48, on the third request.
    QTRY_VERIFY_WITH_TIMEOUT(emulator::ledgerIs(uid, 49.48, 3), wait);
    QCOMPARE(UsageTracker::shared().totalRequestCount, 3);
    // No captured line may mention a failure or error. This catches background faults, such as a
    // failed charge, that never reach a recorder.
    for (const QString& line : logs.lines())
        QVERIFY2(!line.contains(QLatin1String("Failed")) && !line.contains(QLatin1String("Error")), qPrintable(line));
}

void OpenAIEmulatorTest::refusedAndFailedAnswersCostNothing()
{
    FakeBackend backend;
    FakeGroq groq;
    EmulatorEnvironment environment;
    environment.services().backendBaseURL = backend.baseUrl();
    environment.services().groqBaseURL = groq.baseUrl();

    std::optional<AuthResult> signedUp;
    AuthService::shared().signUp(emulator::uniqueEmail(QStringLiteral("spender")), QStringLiteral("secret-pass"), std::nullopt,
                                 [&](const AuthResult& result) { signedUp = result; });
    // Waits for a user as well as a result, so reading uid below is only reached after a
    // successful sign-up.
    QTRY_VERIFY_WITH_TIMEOUT(signedUp.has_value() && signedUp->user, wait);
    const QString uid = signedUp->user->uid;
    // Without the 50 loaded, the first two requests could be refused by the balance gate instead
    // of failing on the backend faults they test.
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);
    // None of the requests below should charge, so the ledger must keep its starting values until
    // the balance is patched.
    OpenAIService& ai = OpenAIService::shared();

    // The backend fails in the middle of the answer, then answers 200 with an error object.
    PeerReply cut = PeerReply::stream(streamChunks({QStringLiteral("Half"), QStringLiteral(" of it")}));
    // The connection drops 3 bytes after the two content chunks, inside whatever the stream sends
    // next, so the answer never reaches its end.
    cut.cutAfterBytes = cut.chunks.at(0).size() + cut.chunks.at(1).size() + 3;
    backend.answerChat(cut);
    AnswerRecorder broken;
    ai.processText(AIAction::rewrite, QStringLiteral("teh text"), std::nullopt, {}, broken.chunk(), broken.complete(),
                   broken.error());
    QTRY_VERIFY_WITH_TIMEOUT(broken.ended(), wait);
    // Only the last event is checked, since the pieces before the cut may or may not have been
    // delivered.
    QCOMPARE(broken.events.last(), QStringLiteral("error:The network connection was lost."));

    // A 200 reply that carries an error object is still a failure, and its message becomes the
    // error text.
    backend.answerChat(PeerReply::json(R"({"error":{"message":"Model unavailable"}})"));
    AnswerRecorder refusedByServer;
    ai.processText(AIAction::rewrite, QStringLiteral("teh text"), std::nullopt, {}, refusedByServer.chunk(),
                   refusedByServer.complete(), refusedByServer.error());
    QTRY_VERIFY_WITH_TIMEOUT(refusedByServer.ended(), wait);
    // Exactly one event: no chunk and no completion come before the error.
    QCOMPARE(refusedByServer.events, QStringList({"error:Model unavailable"}));

    // The balance seen by the app is below the price of an image question.
    const auto answer = emulator::firestore(
        "PATCH", QStringLiteral("users/%1?updateMask.fieldPaths=credits").arg(uid),
        {{QStringLiteral("fields"), QJsonObject{{QStringLiteral("credits"), QJsonObject{{QStringLiteral("doubleValue"), 0.3}}}}}});
    // The PATCH writes straight into the emulator with an update mask on credits, so the request
    // count on the document stays 0.
    QCOMPARE(answer.status, 200);
    // The app must see the new balance before the request, or its gate would still see 50.
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 0.3, wait);
    AnswerRecorder tooExpensive;
    ai.analyzeImage(QStringLiteral("What is this?"), QString(), {}, false, std::nullopt, tooExpensive.chunk(),
                    tooExpensive.complete(), tooExpensive.error());
    // Checked without waiting, because the refusal arrives during the analyzeImage call itself:
    // 0.3 is below the 0.5 price.
    QCOMPARE(tooExpensive.events, QStringList({"error:No credits remaining. Please purchase more credits."}));
    // The gate stops the request before anything is sent to the backend.
    QCOMPARE(backend.visionRequests().size(), 0);

    // After all three attempts, the document holds exactly the patched 0.3 and still counts no
    // requests.
    QVERIFY(emulator::ledgerIs(uid, 0.3, 0));
    QCOMPARE(UsageTracker::shared().totalRequestCount, 0);
}

TEVU_TEST(OpenAIEmulatorTest)
#include "OpenAIEmulatorTest.moc"
