/*
 * Unit tests of OpenAIService against in-process fakes. RequestFixture extends the account fixture
 * with a fake backend, a fake Groq and a Secure Token route that counts refreshes. Each test
 * starts one or more operations through run or answerOf, then inspects the recorded events, the
 * requests the fakes received, the stored credits, the log and the usage counter. Time is advanced
 * through the environment's clock, so timeouts and token ages are tested without real waiting. The
 * cases cover pricing per operation, the gates that refuse before sending, failures that charge
 * nothing, token caching, dropping superseded requests, key prefetch and translation.
 */
#include "ServicesFixture.h"

#include "cloud/FirebaseAuth.h"
#include "services/OpenAIService.h"
#include "services/UsageTracker.h"
#include "support/AnswerRecorder.h"
#include "support/ChatStream.h"
#include "support/FakeBackend.h"
#include "support/FakeGroq.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QTest>
#include <QUrlQuery>

#include <atomic>
#include <list>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

// Lets PeerReply be a column type in the data-driven tests and be read back with QFETCH.
Q_DECLARE_METATYPE(tevu::test::PeerReply)

namespace {

// Selects which OpenAIService entry point run() calls. The data tables store it as an int and cast
// it back.
enum class Operation { processText, askQuestion, analyzeImage, generateReply };

// The account fixture with the backend and Groq on loopback, and a Secure Token peer that hands out a new
// ID token ("id-fresh-1", "id-fresh-2", ...) for every refresh.
struct RequestFixture : ServicesFixture {
    FakeBackend backend;
    FakeGroq groq;
    // Shared with the refresh route's lambda, so the count survives re-routing and tests can read
    // how many refreshes happened. Refresh n hands out "id-fresh-n".
    std::shared_ptr<std::atomic<int>> refreshes = std::make_shared<std::atomic<int>>(0);

    // Default answers for every endpoint, so a test only overrides the one it exercises.
    // routeRefresh with an empty PeerReply installs the plain fresh-token answer.
    RequestFixture()
    {
        environment.services().backendBaseURL = backend.baseUrl();
        environment.services().groqBaseURL = groq.baseUrl();
        backend.setGroqKey(groq.apiKey());
        backend.streamChat({QStringLiteral("Hello"), QStringLiteral(", "), QStringLiteral("world")});
        backend.streamVision({QStringLiteral("A cat.")});
        groq.streamCompletion({QStringLiteral("Forty"), QStringLiteral("-two")});
        routeRefresh(PeerReply());
    }

    // The clients go before the peers (as in ServicesFixture): a peer stopping under an open connection
    // would wait for it.
    ~RequestFixture()
    {
        // Clears the service singletons, then runs the pending deleteLater deletions. This closes
        // the clients' connections while the fake peers, which are members destroyed after this
        // body, still exist.
        resetSharedInstances();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Secure Token's answer; a reply with a status other than 200 replaces the fresh token (faults, stalls).
    void routeRefresh(const PeerReply& fault)
    {
        // Captured by value so the route holds the counter itself rather than a reference into the
        // fixture.
        const auto counter = refreshes;
        identity.route("POST", "/v1/token", [counter, fault](const PeerRequest& request) {
            // Counted before the fault is applied, so a stalled or faulty refresh still uses up a
            // number.
            const int n = ++*counter;
            // The sign-in answers hand out "refresh-<uid>": the refreshed token belongs to that user.
            const QString refresh = QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(QStringLiteral("refresh_token"));
            // user_id is the refresh token without its first 8 characters, "refresh-": for example
            // "refresh-uid-2" gives "uid-2".
            PeerReply reply = PeerReply::json(QJsonDocument(QJsonObject{
                {QStringLiteral("id_token"), QStringLiteral("id-fresh-%1").arg(n)},
                {QStringLiteral("refresh_token"), refresh},
                {QStringLiteral("expires_in"), QStringLiteral("3600")},
                {QStringLiteral("user_id"), refresh.mid(8)}}).toJson());
            // The fault's stall carries over to the normal answer, so a stalled refresh still
            // hands out a valid token once released.
            reply.stall = fault.stall;
            // A fault without a body only adds its stall. A fault with a body replaces the answer
            // entirely.
            return fault.body.isEmpty() ? reply : fault;
        });
    }

    // Charges are transactions: a test waits for one before it starts the next answer, since colliding
    // transactions retry after a pause on the (virtual) clock.
    bool chargedTo(double expected, const QString& uid = QStringLiteral("uid-1"))
    {
        // storedCredits is read twice: first to check the document exists, then to compare. The
        // 1e-9 tolerance absorbs floating error in results such as 50 - 0.01.
        return settle([&] { return storedCredits(uid) && qAbs(*storedCredits(uid) - expected) < 1e-9; });
    }

    // Starts the operation without waiting and feeds the recorder's callbacks. Tests that need a
    // request still in flight call this instead of answerOf.
    void run(Operation operation, AnswerRecorder& answer)
    {
        OpenAIService& ai = OpenAIService::shared();
        switch (operation) {
        case Operation::processText:
            ai.processText(AIAction::ask, QStringLiteral("E = mc^2"), QStringLiteral("what is c?"), {}, answer.chunk(),
                           answer.complete(), answer.error());
            break;
        case Operation::askQuestion:
            ai.askQuestion(QStringLiteral("What is the answer?"), false, {}, answer.chunk(), answer.complete(), answer.error());
            break;
        case Operation::analyzeImage:
            ai.analyzeImage(QStringLiteral("What is this?"), QStringLiteral("iVBORw0KGgo="), {}, false, std::nullopt,
                            answer.chunk(), answer.complete(), answer.error());
            break;
        case Operation::generateReply:
            ai.generateReply(QStringLiteral("Ship it."), QStringLiteral("dev"), answer.chunk(), answer.complete(), answer.error());
            break;
        }
    }

    // Runs the operation and waits for its end. The record lives as long as the fixture, so that anything
    // reported late still lands in it.
    const AnswerRecorder& answerOf(Operation operation)
    {
        AnswerRecorder& answer = answers.emplace_back();
        run(operation, answer);
        // The result of settle is not checked here; callers test ended() themselves.
        settle([&] { return answer.ended(); });
        return answer;
    }
    // A std::list keeps earlier elements at fixed addresses as new ones are appended, so
    // references returned by answerOf stay valid.
    std::list<AnswerRecorder> answers;

    // Every request the operation would have sent to its model endpoint.
    int modelRequests(Operation operation) const
    {
        // processText and generateReply both go to the backend's chat endpoint, hence the default
        // branch.
        switch (operation) {
        case Operation::askQuestion:
            return int(groq.completionRequests().size());
        case Operation::analyzeImage:
            return int(backend.visionRequests().size());
        default:
            return int(backend.chatRequests().size());
        }
    }

    // A chat answer that is held by the backend until released: the answer in flight of a test.
    void holdChat()
    {
        PeerReply held = PeerReply::stream(streamChunks({QStringLiteral("never")}));
        // The stall holds the reply back until releaseStalled, so stalledCount() reaches 1 while
        // the request stays open.
        held.stall = true;
        backend.answerChat(held);
    }
};

// Outcome of one translate call. done is set only by the callback, so settle can tell an answer
// from none.
struct Translation {
    bool done = false;
    std::optional<QString> text;
    std::optional<Error> error;
};

Translation translate(RequestFixture& f, const QString& text, const QString& code)
{
    // Held through a shared pointer so a callback that runs after this function returns still
    // writes to a live object.
    auto result = std::make_shared<Translation>();
    OpenAIService::shared().translate(text, code, [result](const auto& translated, const auto& error) {
        *result = {true, translated, error};
    });
    // If the callback never runs, done stays false in the returned copy and the caller sees it.
    f.settle([&] { return result->done; });
    return *result;
}

}  // namespace

class OpenAIServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void askStreamsThenChargesAndCounts();
    void eachOperationChargesItsPrice_data();
    void eachOperationChargesItsPrice();
    void gates_data();
    void gates();
    void failuresChargeNothing_data();
    void failuresChargeNothing();
    void stalledAnswerTimesOutAfterSixtySeconds();
    void idTokenIsReusedFor3000Seconds();
    void nextUserGetsAFreshTokenAndKeepsTheKey();
    void requestReplacedWhileItsKeyIsFetchedNeverStarts();
    void requestStoppedWhileItsTokenIsFetchedNeverStarts();
    void failedDeductionLeavesTheAnswerDelivered();
    void prefetch_data();
    void prefetch();
    void onboardingSignsInAnonymouslyForTheKey();
    void translation_data();
    void translation();
    void translationWithoutAKeySendsNothing();
    void withoutABackend();
};

void OpenAIServiceTest::askStreamsThenChargesAndCounts()
{
    RequestFixture f;
    f.signIn(50);
    const AnswerRecorder& answer = f.answerOf(Operation::processText);
    QVERIFY(answer.ended());
    QCOMPARE(answer.events, QStringList({"chunk:Hello", "chunk:, ", "chunk:world", "complete"}));
    // 50 - 0.01 = 49.99.
    QVERIFY(f.chargedTo(49.99));
    QCOMPARE(f.firestore.fields(QStringLiteral("users/uid-1"))->value(QStringLiteral("totalRequests")).toObject(),
             FirestorePeer::integerValue(1));
    QCOMPARE(UsageTracker::shared().totalRequestCount, 1);
    // Completion clears the in-flight answer.
    QVERIFY(!OpenAIService::shared().hasAnswerInFlight());

    // The request's conventions: the fresh ID token, JSON, the body of the operation.
    const PeerRequest sent = f.backend.chatRequests().first();
    // The first refresh on the fixture's Secure Token route hands out id-fresh-1, so the request
    // used a refreshed token.
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer id-fresh-1"));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(sent.json().object(), processTextBody(AIAction::ask, QStringLiteral("E = mc^2"), QStringLiteral("what is c?"), {}));
}

void OpenAIServiceTest::eachOperationChargesItsPrice_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<double>("balanceAfter");
    QTest::addColumn<QString>("text");

    // 50 - 0.5 = 49.5 for the image question and 50 - 0.01 = 49.99 for the others. Each expected
    // text is the fixture's default stream for that endpoint, joined.
    QTest::newRow("image question costs 0.5") << int(Operation::analyzeImage) << 49.5 << "A cat.";
    QTest::newRow("free question costs 0.01") << int(Operation::askQuestion) << 49.99 << "Forty-two";
    QTest::newRow("reply costs 0.01") << int(Operation::generateReply) << 49.99 << "Hello, world";
}

void OpenAIServiceTest::eachOperationChargesItsPrice()
{
    QFETCH(int, operation);
    QFETCH(double, balanceAfter);
    QFETCH(QString, text);
    RequestFixture f;
    f.signIn(50);
    // Stored context that the reply request must carry; checked for generateReply below.
    f.environment.preferences().setString(QStringLiteral("tevu_context_data"), QStringLiteral("I write about Rust."));
    const AnswerRecorder& answer = f.answerOf(Operation(operation));
    QVERIFY(answer.ended());
    QCOMPARE(answer.events.last(), QStringLiteral("complete"));
    QCOMPARE(answer.text(), text);
    QVERIFY(f.chargedTo(balanceAfter));
    QCOMPARE(UsageTracker::shared().totalRequestCount, 1);

    if (Operation(operation) == Operation::askQuestion) {
        // Groq with the key from the backend's key service, fetched with the user's ID token.
        QCOMPARE(f.groq.completionRequests().first().header("Authorization"), QByteArray("Bearer gsk_test_key"));
        QCOMPARE(f.backend.keyRequests().first().header("Authorization"), QByteArray("Bearer id-fresh-1"));
        // run passes false for web search, so the question goes to this model instead of the
        // web-search one.
        QCOMPARE(f.groq.completionRequests().first().json().object().value(QStringLiteral("model")).toString(),
                 QStringLiteral("openai/gpt-oss-120b"));
    }
    if (Operation(operation) == Operation::generateReply) {
        // The context sits in the second message, at index 1, and begins its content.
        const QJsonArray messages = f.backend.chatRequests().first().json().object().value(QStringLiteral("messages")).toArray();
        QVERIFY(messages.at(1).toObject().value(QStringLiteral("content")).toString().startsWith(
            QStringLiteral("CONTEXT INFORMATION:\nI write about Rust.")));
    }
}

void OpenAIServiceTest::gates_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<double>("credits");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<PeerReply>("keyService");
    QTest::addColumn<QString>("error");

    const QString noCredits = QStringLiteral("No credits remaining. Please purchase more credits.");
    const QString signIn = QStringLiteral("Please sign in to continue.");
    const QString invalid = QStringLiteral("Invalid response from OpenAI.");
    const PeerReply key = PeerReply::json(R"({"apiKey":"gsk_test_key"})");

    // The text gates refuse below 0.01 and pass at exactly 0.01.
    QTest::newRow("chat below 0.01") << int(Operation::processText) << 0.009 << true << key << noCredits;
    QTest::newRow("chat at exactly 0.01 passes") << int(Operation::processText) << 0.01 << true << key << "";
    // 4999 subtractions of 0.01 computed in doubles land close to 0.01 but not necessarily on it,
    // and the row expects the gate to pass anyway.
    QTest::newRow("0.01 left after rounding passes") << int(Operation::processText) << 50.0 - 4999 * 0.01 << true << key << "";
    QTest::newRow("reply below 0.01") << int(Operation::generateReply) << 0.009 << true << key << noCredits;
    QTest::newRow("free question below 0.01") << int(Operation::askQuestion) << 0.0 << true << key << noCredits;
    QTest::newRow("vision at 0.49") << int(Operation::analyzeImage) << 0.49 << true << key << noCredits;
    QTest::newRow("vision at 0.3, enough for text") << int(Operation::analyzeImage) << 0.3 << true << key << noCredits;
    QTest::newRow("vision at exactly 0.5 passes") << int(Operation::analyzeImage) << 0.5 << true << key << "";
    QTest::newRow("signed out, chat") << int(Operation::processText) << 50.0 << false << key << signIn;
    QTest::newRow("signed out, free question") << int(Operation::askQuestion) << 50.0 << false << key << signIn;
    // Key-service faults only affect askQuestion, which needs the Groq key. The other rows get a
    // working key.
    QTest::newRow("key service 401") << int(Operation::askQuestion) << 50.0 << true << PeerReply::error(401) << "HTTP 401";
    QTest::newRow("apiKey is a number") << int(Operation::askQuestion) << 50.0 << true
                                        << PeerReply::json(R"({"apiKey":12345})") << invalid;
    QTest::newRow("no apiKey member") << int(Operation::askQuestion) << 50.0 << true << PeerReply::json(R"({"key":"x"})") << invalid;
    QTest::newRow("key service answers 200 without a body") << int(Operation::askQuestion) << 50.0 << true << PeerReply::json("") << invalid;
    QTest::newRow("key service answers a page")
        << int(Operation::askQuestion) << 50.0 << true << PeerReply::text("<html>oops</html>")
        << "The data couldn't be read because it isn't in the correct format (illegal value at offset 1).";
}

// Each gate refuses with its own text and sends nothing; the answer that was streaming stops without a word.
void OpenAIServiceTest::gates()
{
    QFETCH(int, operation);
    QFETCH(double, credits);
    QFETCH(bool, signedIn);
    QFETCH(PeerReply, keyService);
    QFETCH(QString, error);

    RequestFixture f;
    f.signIn(50);
    f.backend.answerKeyService(keyService);
    // An answer is held open first, so each row also shows what a second operation does to the one
    // in flight.
    f.holdChat();
    AnswerRecorder inFlight;
    f.run(Operation::processText, inFlight);
    // The held request must reach the backend before the second operation starts.
    QVERIFY(f.settle([&] { return f.backend.peer().stalledCount() == 1; }));
    QVERIFY(OpenAIService::shared().hasAnswerInFlight());
    // Later chat requests get a normal stream, so a passing chat row can complete.
    f.backend.streamChat({QStringLiteral("ok")});
    // Counted before the operation, so a refusal shows up as an unchanged count even though the
    // held chat request already counts.
    const int sentBefore = f.modelRequests(Operation(operation));

    // Changes only the balance the service sees. The stored document keeps 50, which the refusal
    // rows check at the end.
    CreditsService::shared().setCredits(credits);
    if (!signedIn)
        AuthService::shared().signOut();
    const AnswerRecorder& refused = f.answerOf(Operation(operation));
    QVERIFY(refused.ended());

    if (error.isEmpty()) {
        QCOMPARE(refused.events.last(), QStringLiteral("complete"));
    } else {
        QCOMPARE(refused.events, QStringList({QStringLiteral("error:") + error}));
        QCOMPARE(f.modelRequests(Operation(operation)), sentBefore);
    }
    f.backend.peer().releaseStalled();
    QVERIFY(f.settle([&] { return f.backend.peer().stalledCount() == 0; }));
    // After the held reply is released and a second passes, the first recorder still has no
    // events, so nothing late leaks into it.
    f.environment.clock().advance(1s);
    QVERIFY(inFlight.events.isEmpty());
    // Passing rows charged their price, so only refusals are checked against the full 50.
    if (!error.isEmpty())
        QCOMPARE(f.storedCredits(), std::optional<double>(50.0));
}

void OpenAIServiceTest::failuresChargeNothing_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<QString>("error");

    QTest::newRow("429") << PeerReply::error(429) << "Too many requests. Please wait a moment and try again.";
    QTest::newRow("401") << PeerReply::error(401) << "Authentication failed. Please sign out and sign in again.";
    QTest::newRow("403") << PeerReply::error(403)
                         << "Access forbidden. Your session may have expired. Please sign out and sign in again.";
    QTest::newRow("502") << PeerReply::error(502) << "Server error. Please try again in a moment.";
    // A data line whose JSON breaks off, followed by the end marker.
    QTest::newRow("malformed JSON lines") << PeerReply::stream({"data: {\"choices\":[\n\n", "data: [DONE]\n\n"})
                                          << "Invalid response from OpenAI.";
    QTest::newRow("200 with an error object") << PeerReply::json(R"({"error":{"message":"Rate limit reached"}})")
                                              << "Rate limit reached";
    PeerReply cut = PeerReply::stream(streamChunks({QStringLiteral("Half"), QStringLiteral(" an answer")}));
    // Cut 5 bytes past the two content chunks, so the stream breaks before its end.
    cut.cutAfterBytes = cut.chunks.at(0).size() + cut.chunks.at(1).size() + 5;
    QTest::newRow("stream cut in the middle") << cut << "The network connection was lost.";
}

void OpenAIServiceTest::failuresChargeNothing()
{
    QFETCH(PeerReply, reply);
    QFETCH(QString, error);
    RequestFixture f;
    f.signIn(50);
    f.backend.answerChat(reply);
    const AnswerRecorder& answer = f.answerOf(Operation::processText);
    QVERIFY(answer.ended());
    // On failure, prints every event joined by '|'.
    QVERIFY2(answer.events.last() == QStringLiteral("error:") + error, qPrintable(answer.events.join(QLatin1Char('|'))));
    QCOMPARE(answer.events.count(QStringLiteral("complete")), 0);
    // The clock step and the settle give any delayed charge a chance to run before the balance is
    // read.
    f.environment.clock().advance(1s);
    QVERIFY(f.settle([] { return true; }));
    QCOMPARE(f.storedCredits(), std::optional<double>(50.0));
    QCOMPARE(f.firestore.count(QStringLiteral("commit")), 0);  // no charge was even tried
    QCOMPARE(UsageTracker::shared().totalRequestCount, 0);
    QVERIFY(!OpenAIService::shared().hasAnswerInFlight());
}

void OpenAIServiceTest::stalledAnswerTimesOutAfterSixtySeconds()
{
    RequestFixture f;
    f.signIn(50);
    f.holdChat();
    AnswerRecorder answer;
    f.run(Operation::processText, answer);
    QVERIFY(f.settle([&] { return f.backend.peer().stalledCount() == 1; }));
    // After 59 s nothing has happened; the error appears once 60 s are reached.
    f.environment.clock().advance(59s);
    QVERIFY(answer.events.isEmpty());
    f.environment.clock().advance(1s);
    QCOMPARE(answer.events, QStringList({"error:The request timed out."}));
    // Released after the timeout: the late reply must neither charge nor count.
    f.backend.peer().releaseStalled();
    QCOMPARE(UsageTracker::shared().totalRequestCount, 0);
    QCOMPARE(f.storedCredits(), std::optional<double>(50.0));
}

// The age of the cached token is measured on the monotonic clock: setting the wall clock back does not keep
// an old token alive.
void OpenAIServiceTest::idTokenIsReusedFor3000Seconds()
{
    RequestFixture f;
    f.signIn(50);
    auto ask = [&] {
        f.answerOf(Operation::processText);
        // The Authorization header of the latest chat request.
        return f.backend.chatRequests().value(f.backend.chatRequests().size() - 1).header("Authorization");
    };
    QCOMPARE(ask(), QByteArray("Bearer id-fresh-1"));
    QCOMPARE(ask(), QByteArray("Bearer id-fresh-1"));
    // At exactly 3000 s the token is still reused. 500 ms more makes it too old, and a refresh
    // hands out id-fresh-2.
    f.environment.clock().advance(3000s);
    QCOMPARE(ask(), QByteArray("Bearer id-fresh-1"));
    f.environment.clock().advance(500ms);
    QCOMPARE(ask(), QByteArray("Bearer id-fresh-2"));

    // The wall clock goes back two hours while the monotonic clock moves 3000.5 s, so the token is
    // still too old and id-fresh-3 is fetched.
    f.environment.clock().setWallClock(f.environment.clock().wallClock().addSecs(-7200));
    f.environment.clock().advance(3000500ms);
    QCOMPARE(ask(), QByteArray("Bearer id-fresh-3"));
    // Three refreshes: one for the first question and one for each expiry.
    QCOMPARE(f.refreshes->load(), 3);
}

void OpenAIServiceTest::nextUserGetsAFreshTokenAndKeepsTheKey()
{
    RequestFixture f;
    f.signIn(50);
    const AnswerRecorder& first = f.answerOf(Operation::askQuestion);
    QVERIFY(first.ended());
    QCOMPARE(f.backend.keyRequests().size(), 1);
    QVERIFY(f.chargedTo(49.99));

    AuthService::shared().signOut();
    f.signIn(20, QStringLiteral("uid-2"));
    const AnswerRecorder& chat = f.answerOf(Operation::processText);
    QVERIFY(chat.ended());
    QCOMPARE(chat.events.last(), QStringLiteral("complete"));
    // The first user's cached token is not reused; a new refresh gives id-fresh-2.
    QCOMPARE(f.backend.chatRequests().last().header("Authorization"), QByteArray("Bearer id-fresh-2"));
    QVERIFY(f.chargedTo(19.99, QStringLiteral("uid-2")));
    const AnswerRecorder& question = f.answerOf(Operation::askQuestion);
    QVERIFY(question.ended());
    QCOMPARE(f.backend.keyRequests().size(), 1);  // the Groq key from before
    QVERIFY(f.chargedTo(19.98, QStringLiteral("uid-2")));
    QCOMPARE(f.storedCredits(), std::optional<double>(49.99));
}

void OpenAIServiceTest::requestReplacedWhileItsKeyIsFetchedNeverStarts()
{
    RequestFixture f;
    f.signIn(50);
    PeerReply slowKey = PeerReply::json(R"({"apiKey":"gsk_test_key"})");
    // The key reply stalls, so the question waits for its key.
    slowKey.stall = true;
    f.backend.answerKeyService(slowKey);
    AnswerRecorder replaced;
    f.run(Operation::askQuestion, replaced);
    QVERIFY(f.settle([&] { return f.backend.peer().stalledCount() == 1; }));

    // Starting another operation replaces the question still waiting for its key.
    const AnswerRecorder& current = f.answerOf(Operation::processText);
    QVERIFY(current.ended());
    f.backend.peer().releaseStalled();
    // The key arrives and is cached, but the replaced question must not go on to Groq.
    QVERIFY(f.settle([&] { return OpenAIService::shared().cachedGroqKey.has_value(); }));
    f.environment.clock().advance(1s);
    QVERIFY(f.settle([] { return true; }, 200));

    QCOMPARE(current.events.last(), QStringLiteral("complete"));
    QVERIFY(replaced.events.isEmpty());
    // No Groq request was sent, and only the text question's 0.01 was charged.
    QCOMPARE(f.groq.completionRequests().size(), 0);
    QVERIFY(f.chargedTo(49.99));
    QCOMPARE(UsageTracker::shared().totalRequestCount, 1);
}

void OpenAIServiceTest::requestStoppedWhileItsTokenIsFetchedNeverStarts()
{
    RequestFixture f;
    f.signIn(50);
    PeerReply slow;
    slow.stall = true;
    // An empty stalled reply holds the fresh-token answer back without replacing it.
    f.routeRefresh(slow);
    AnswerRecorder stopped;
    f.run(Operation::processText, stopped);
    QVERIFY(f.settle([&] { return f.identity.stalledCount() == 1; }));
    // Stopped while the token is fetched. The token that arrives afterwards is cached, but no
    // request starts with it.
    OpenAIService::shared().stopAnswerInFlight();
    f.identity.releaseStalled();
    QVERIFY(f.settle([&] { return OpenAIService::shared().cachedToken.has_value(); }));
    f.environment.clock().advance(1s);
    QVERIFY(f.settle([] { return true; }, 200));
    QVERIFY(stopped.events.isEmpty());
    QCOMPARE(f.backend.chatRequests().size(), 0);
    QCOMPARE(f.storedCredits(), std::optional<double>(50.0));
}

void OpenAIServiceTest::failedDeductionLeavesTheAnswerDelivered()
{
    RequestFixture f;
    f.signIn(50);
    f.holdChat();
    AnswerRecorder answer;
    f.run(Operation::processText, answer);
    QVERIFY(f.settle([&] { return f.backend.peer().stalledCount() == 1; }));
    // Spent elsewhere between the gate and the end of the answer.
    f.firestore.putDocument(QStringLiteral("users/uid-1"), ServicesFixture::userDocument(0.005));
    f.backend.peer().releaseStalled();
    QVERIFY(f.settle([&] { return answer.ended(); }));
    // The answer is still delivered in full.
    QCOMPARE(answer.events, QStringList({"chunk:never", "complete"}));
    QVERIFY(f.settle([&] { return f.logs.contains(QStringLiteral("Failed to deduct credit: Not enough credits remaining")); }));
    QCOMPARE(f.logs.count(QStringLiteral("Failed to deduct credit: Not enough credits remaining")), 1);
    // The request is counted even though the charge failed, and the stored 0.005 stays.
    QCOMPARE(UsageTracker::shared().totalRequestCount, 1);
    QCOMPARE(f.storedCredits(), std::optional<double>(0.005));
}

void OpenAIServiceTest::prefetch_data()
{
    QTest::addColumn<bool>("cached");
    QTest::addColumn<PeerReply>("keyService");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("keyRequests");

    const PeerReply key = PeerReply::json(R"({"apiKey":"gsk_test_key"})");
    // With a key cached, only the success line is logged and no key request is sent.
    QTest::newRow("key already cached: nothing sent") << true << key << QStringList({"✅ Groq API key pre-fetched on launch"}) << 0;
    QTest::newRow("fetched and cached")
        << false << key
        << QStringList({"🔄 Fetching Groq API key from server...", "✅ Groq API key fetched and cached for session",
                        "✅ Groq API key pre-fetched on launch"})
        << 1;
    QTest::newRow("failure only logs")
        << false << PeerReply::error(500)
        << QStringList({"🔄 Fetching Groq API key from server...", "⚠️ Failed to pre-fetch Groq key: HTTP 500"}) << 1;
}

void OpenAIServiceTest::prefetch()
{
    QFETCH(bool, cached);
    QFETCH(PeerReply, keyService);
    QFETCH(QStringList, lines);
    QFETCH(int, keyRequests);
    RequestFixture f;
    f.signIn(50);
    f.backend.answerKeyService(keyService);
    if (cached)
        OpenAIService::shared().cachedGroqKey = QStringLiteral("gsk_earlier");
    // Cleared so sign-in lines are not compared; the check below is against the whole list.
    f.logs.clear();
    OpenAIService::shared().prefetchGroqKey();
    // Waits for at least as many lines as expected, then compares the full list, so any extra line
    // fails.
    QVERIFY(f.settle([&] { return f.logs.lines().size() >= lines.size(); }));
    QCOMPARE(f.logs.lines(), lines);
    QCOMPARE(int(f.backend.keyRequests().size()), keyRequests);
}

void OpenAIServiceTest::onboardingSignsInAnonymouslyForTheKey()
{
    RequestFixture f;
    // The test never calls signIn. The anonymous sign-up answer supplies the account, and its
    // refresh token "refresh-anon-1" yields user_id "anon-1" on refresh.
    f.identity.route("POST", "/v1/accounts:signUp",
                     PeerReply::json(R"({"localId":"anon-1","idToken":"id-anon","refreshToken":"refresh-anon-1","expiresIn":"3600"})"));
    f.groq.answerCompletion(QStringLiteral("hola"));
    // Onboarding mode lets translate obtain the key by signing in anonymously.
    OpenAIService::shared().isOnboardingMode = true;
    const Translation result = translate(f, QStringLiteral("hello"), QStringLiteral("es"));
    QCOMPARE(result.text, std::optional<QString>(QStringLiteral("hola")));
    QVERIFY(f.logs.contains(QStringLiteral("🔐 Signing in anonymously for onboarding key fetch...")));
    QCOMPARE(f.identity.requests("POST", "/v1/accounts:signUp").size(), 1);
    // The anonymous user's token, refreshed, fetched the key.
    QCOMPARE(f.backend.keyRequests().first().header("Authorization"), QByteArray("Bearer id-fresh-1"));
}

void OpenAIServiceTest::translation_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("lines");

    // Outer spaces and newlines are trimmed; the inner newline stays.
    QTest::newRow("trimmed, inner lines kept")
        << "es" << PeerReply::json(wholeAnswer(QStringLiteral("\n\n Hola,\nmundo \n"))) << "Hola,\nmundo" << ""
        << QStringList({"🌐 Translating to Spanish (code: es)...", "⚡️ Translation response in 0ms",
                        "✅ Translation complete to Spanish"});
    // The language name is found whatever the case of the code.
    QTest::newRow("capital EN names English") << "EN" << PeerReply::json(wholeAnswer(QStringLiteral("Hi"))) << "Hi" << ""
        << QStringList({"🌐 Translating to English (code: EN)...", "⚡️ Translation response in 0ms",
                        "✅ Translation complete to English"});
    QTest::newRow("Groq 401") << "de" << PeerReply::error(401) << "" << "HTTP 401"
        << QStringList({"🌐 Translating to German (code: de)...", "⚡️ Translation response in 0ms",
                        "❌ Groq API returned status 401"});
    // The empty body fails without a parse warning, so only two lines are logged.
    QTest::newRow("empty body") << "fr" << PeerReply::json("") << "" << "No data received from server."
        << QStringList({"🌐 Translating to French (code: fr)...", "⚡️ Translation response in 0ms"});
    QTest::newRow("not JSON") << "fr" << PeerReply::malformedJson() << ""
        << "The data couldn't be read because it isn't in the correct format (unterminated string at offset 44)."
        << QStringList({"🌐 Translating to French (code: fr)...", "⚡️ Translation response in 0ms",
                        "⚠️ JSON parsing error: The data couldn't be read because it isn't in the correct format "
                        "(unterminated string at offset 44)."});
    // Valid JSON without a usable choice gives the generic invalid-response error.
    QTest::newRow("another shape") << "fr" << PeerReply::json(R"({"choices":[]})") << "" << "Invalid response from OpenAI."
        << QStringList({"🌐 Translating to French (code: fr)...", "⚡️ Translation response in 0ms",
                        "⚠️ Could not parse Groq translation response"});
}

// No balance check and no charge: a user with 0 credits still gets a translation.
void OpenAIServiceTest::translation()
{
    QFETCH(QString, code);
    QFETCH(PeerReply, reply);
    QFETCH(QString, translation);
    QFETCH(QString, error);
    QFETCH(QStringList, lines);
    RequestFixture f;
    f.signIn(0);
    // The key is cached, so no key request comes before the translation.
    OpenAIService::shared().cachedGroqKey = f.groq.apiKey();
    f.groq.replyToCompletions(reply);
    f.logs.clear();
    const Translation result = translate(f, QStringLiteral("text"), code);
    QVERIFY(result.done);
    QCOMPARE(result.text.value_or(QString()), translation);
    QCOMPARE(result.error ? result.error->description() : QString(), error);
    // The whole log is compared after clearing. The response time reads 0ms because the clock is
    // not advanced during the request.
    QCOMPARE(f.logs.lines(), lines);
    const QJsonObject body = f.groq.completionRequests().first().json().object();
    // The request body must match the expected body for this text and code.
    QCOMPARE(body, translationBody(QStringLiteral("text"), code));
    // The balance stays 0.0 on success and on failure alike.
    QCOMPARE(f.storedCredits(), std::optional<double>(0.0));
}

void OpenAIServiceTest::translationWithoutAKeySendsNothing()
{
    RequestFixture f;
    f.signIn(50);
    // No key is cached and the key service fails, so translate must stop before reaching Groq.
    f.backend.answerKeyService(PeerReply::error(500));
    const Translation result = translate(f, QStringLiteral("text"), QStringLiteral("es"));
    QCOMPARE(result.error->description(), QStringLiteral("HTTP 500"));
    QVERIFY(f.logs.contains(QStringLiteral("❌ Failed to fetch Groq key for translation: HTTP 500")));
    QCOMPARE(f.groq.completionRequests().size(), 0);
}

void OpenAIServiceTest::withoutABackend()
{
    RequestFixture f;
    f.signIn(50);
    // With an empty base URL, the request fails with a configuration error instead of being sent.
    f.environment.services().backendBaseURL.clear();
    const AnswerRecorder& answer = f.answerOf(Operation::processText);
    QVERIFY(answer.ended());
    QCOMPARE(answer.events,
             QStringList({"error:The tevu backend is not configured: set \"backendBaseURL\" in the services file."}));
}

TEVU_TEST(OpenAIServiceTest)
#include "OpenAIServiceTest.moc"
