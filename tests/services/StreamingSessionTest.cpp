/*
 * Tests StreamingSession against a local HTTP peer. Each test routes a canned reply for POST
 * /stream and starts a session whose chunk, complete and error callbacks feed an AnswerRecorder.
 * It then waits until the recorder has ended and compares the recorded event strings such as
 * "chunk:One", "complete" or "error:…". The FakeEnvironment clock only moves when a test advances
 * it, so the paced playback of whole answers and the sixty-second timeout are checked at exact
 * instants. init builds a fresh environment, peer and network manager for every test, and cleanup
 * releases them.
 */
#include "services/StreamingSession.h"
#include "support/AnswerRecorder.h"
#include "support/ChatStream.h"
#include "support/FakeEnvironment.h"
#include "support/HttpPeer.h"
#include "support/TestRegistry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

// Registers PeerReply with the meta-type system so it can serve as a QTest data column, as
// answersWithoutText_data and endOfAStream_data need.
Q_DECLARE_METATYPE(tevu::test::PeerReply)

namespace {

// Upper bound in milliseconds for every QTRY wait on real network traffic, so a peer that never
// answers fails the test instead of hanging it.
constexpr int networkWait = 10000;

using Observer = AnswerRecorder;

// Builds the POST request every test sends; only the JSON content type is set here, and the "{}"
// body is passed to start separately.
QNetworkRequest post(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    return request;
}

}  // namespace

class StreamingSessionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void piecesArriveInOrderThenOneCompletion();
    void piecesSplitAcrossNetworkBlocks();
    void failureStatuses_data();
    void failureStatuses();
    void wholeAnswerIsPlayedBackEightWordsAtATime_data();
    void wholeAnswerIsPlayedBackEightWordsAtATime();
    void simulatedChunksJoinBackToTheText_data();
    void simulatedChunksJoinBackToTheText();
    void messageLineInsideAStream();
    void answersWithoutText_data();
    void answersWithoutText();
    void errorLineInsideAStreamEndsIt();
    void endOfAStream_data();
    void endOfAStream();
    void cutStreamIsReportedOnce();
    void silentServerTimesOutAfterSixtySeconds();
    void refusedConnection();
    void cancelWhileStreamingReportsNothing();
    void cancelStopsAPlayback();

private:
    // Starts the session against the peer's path, with the recorder's three callbacks; the path
    // may carry a query, as piecesSplitAcrossNetworkBlocks uses.
    void run(StreamingSession& session, Observer& observer, const QByteArray& path = "/stream");
    void waitForAnotherRequest();
    void expectNothingMoreAfterCancel(const QStringList& before, const Observer& observer);

    // Recreated for each test by init, so routes, recorded requests and clock time never carry
    // over from one test to the next.
    std::unique_ptr<FakeEnvironment> env;
    std::unique_ptr<HttpPeer> peer;
    std::unique_ptr<QNetworkAccessManager> network;
};

void StreamingSessionTest::init()
{
    // The environment is built before the peer and the network manager, and cleanup releases the
    // three in the reverse order.
    env = std::make_unique<FakeEnvironment>();
    peer = std::make_unique<HttpPeer>();
    network = std::make_unique<QNetworkAccessManager>();
}

void StreamingSessionTest::cleanup()
{
    network.reset();
    peer.reset();
    env.reset();
}

void StreamingSessionTest::run(StreamingSession& session, Observer& observer, const QByteArray& path)
{
    session.start(post(peer->url(QString::fromLatin1(path))), "{}", observer.chunk(), observer.complete(),
                  observer.error());
}

// Once a later request to the same peer has ended, anything an earlier one could still report has arrived.
void StreamingSessionTest::waitForAnotherRequest()
{
    // The probe's reply is a normal one-piece stream, so the probe ends on its own.
    peer->route("POST", "/probe", PeerReply::stream(streamChunks({QStringLiteral("probe")})));
    StreamingSession probe(*network);
    Observer probed;
    run(probe, probed, "/probe");
    QTRY_VERIFY_WITH_TIMEOUT(probed.ended(), networkWait);
}

// Used after a cancel or a timeout: the probe drains late network callbacks, and the extra second
// on the fake clock fires any pending playback or timeout timer, after which the recorded events
// must still equal the snapshot.
void StreamingSessionTest::expectNothingMoreAfterCancel(const QStringList& before, const Observer& observer)
{
    waitForAnotherRequest();
    env->clock().advance(1s);
    QCOMPARE(observer.events, before);
}

// Three streamed pieces must arrive as three chunk events in send order, followed by exactly one
// completion; the peer's record then shows that the method and the "{}" body went out unchanged.
void StreamingSessionTest::piecesArriveInOrderThenOneCompletion()
{
    peer->route("POST", "/stream", streamReply({QStringLiteral("One"), QStringLiteral(" two"), QStringLiteral(" three")}, 5));
    StreamingSession session(*network);
    Observer observer;
    run(session, observer);
    QTRY_VERIFY_WITH_TIMEOUT(observer.ended(), networkWait);
    QCOMPARE(observer.events, QStringList({"chunk:One", "chunk: two", "chunk: three", "complete"}));

    const PeerRequest sent = peer->requests().first();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.body, QByteArray("{}"));
}

// Every cut of the body into two blocks sent 2 ms apart (inside "data: ", inside a character, around line
// breaks) yields the same text.
void StreamingSessionTest::piecesSplitAcrossNetworkBlocks()
{
    // "ü", "ß" and the emoji are multi-byte in UTF-8, so some cuts fall inside a character and the
    // session must hold back partial bytes instead of decoding them.
    const QByteArray body = streamBody({QStringLiteral("Grüße "), QStringLiteral("🙂")});
    peer->route("POST", "/stream", [body](const PeerRequest& request) {
        // The cut position travels in the query string, so one route serves every run of the loop
        // below.
        const int cut = request.query.queryItemValue(QStringLiteral("cut")).toInt();
        PeerReply reply = PeerReply::stream({body.first(cut), body.sliced(cut)});
        reply.chunkDelayMs = 2;
        return reply;
    });
    // Cuts run from 1 to size − 1, so both blocks are always non-empty.
    for (int cut = 1; cut < body.size(); ++cut) {
        StreamingSession session(*network);
        Observer observer;
        run(session, observer, "/stream?cut=" + QByteArray::number(cut));
        QVERIFY(observer.waitForEnd(networkWait));
        QCOMPARE(observer.text(), QStringLiteral("Grüße 🙂"));
        QCOMPARE(observer.events.last(), QStringLiteral("complete"));
    }
}

// 429, 403 and 401 each have their own text, and every status from 500 to 599 shares one. Other
// statuses, including 201 and 204, get the generic "Request failed (HTTP n)" form.
void StreamingSessionTest::failureStatuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("429 too many requests") << 429 << "Too many requests. Please wait a moment and try again.";
    QTest::newRow("403 forbidden")
        << 403 << "Access forbidden. Your session may have expired. Please sign out and sign in again.";
    QTest::newRow("401 unauthorised") << 401 << "Authentication failed. Please sign out and sign in again.";
    QTest::newRow("500 server error") << 500 << "Server error. Please try again in a moment.";
    QTest::newRow("503 unavailable") << 503 << "Server error. Please try again in a moment.";
    QTest::newRow("599 last server status") << 599 << "Server error. Please try again in a moment.";
    QTest::newRow("201 created") << 201 << "Request failed (HTTP 201)";
    QTest::newRow("204 no content") << 204 << "Request failed (HTTP 204)";
    QTest::newRow("400 bad request") << 400 << "Request failed (HTTP 400)";
    QTest::newRow("404 not found") << 404 << "Request failed (HTTP 404)";
}

// Whatever the body holds, a failing status yields exactly one error event and no chunk, and the
// static statusMessage must give the same text the session reports.
void StreamingSessionTest::failureStatuses()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    // A body that would stream text if it were read.
    PeerReply reply = PeerReply::stream(streamChunks({QStringLiteral("never shown")}));
    reply.status = status;
    peer->route("POST", "/stream", reply);
    StreamingSession session(*network);
    Observer observer;
    run(session, observer);
    QTRY_VERIFY_WITH_TIMEOUT(observer.ended(), networkWait);
    QCOMPARE(observer.events, QStringList({QStringLiteral("error:") + message}));
    QCOMPARE(StreamingSession::statusMessage(status), message);
}

void StreamingSessionTest::wholeAnswerIsPlayedBackEightWordsAtATime_data()
{
    QTest::addColumn<int>("words");
    QTest::addColumn<QList<int>>("wordsPerPiece");

    // Words are cut into runs of eight, with the rest in a last shorter piece: 20 gives 8, 8, 4,
    // and 9 gives 8, 1.
    QTest::newRow("20 words: 8, 8, 4") << 20 << QList<int>{8, 8, 4};
    QTest::newRow("8 words: one piece") << 8 << QList<int>{8};
    QTest::newRow("9 words: 8, 1") << 9 << QList<int>{8, 1};
    QTest::newRow("one word") << 1 << QList<int>{1};
}

// A whole JSON answer, not a stream, is played back as pieces on the fake clock; joined, they give
// the text back.
void StreamingSessionTest::wholeAnswerIsPlayedBackEightWordsAtATime()
{
    QFETCH(int, words);
    QFETCH(QList<int>, wordsPerPiece);
    QStringList list;
    for (int i = 1; i <= words; ++i)
        list << QStringLiteral("w%1").arg(i);
    const QString text = list.join(QLatin1Char(' '));
    peer->route("POST", "/stream", PeerReply::json(wholeAnswer(text)));
    StreamingSession session(*network);
    Observer observer;
    run(session, observer);

    // The first piece comes as soon as the answer is in; each next one 0.03 s after the one before.
    QTRY_VERIFY_WITH_TIMEOUT(!observer.events.isEmpty(), networkWait);
    int taken = 0;
    for (int piece = 0; piece < wordsPerPiece.size(); ++piece) {
        // Stepping 29 ms and then 1 ms shows each later piece comes exactly at 30 ms and not a
        // millisecond earlier.
        if (piece > 0) {
            env->clock().advance(29ms);
            QCOMPARE(observer.events.size(), piece);
            env->clock().advance(1ms);
        }
        // The completion arrives at the same instant as the last piece; with 20 words, after 60 ms
        // the events are three chunks plus "complete", four in all.
        QCOMPARE(observer.events.size(), piece + 1 + (piece + 1 == wordsPerPiece.size() ? 1 : 0));
        // Every piece after the first starts with the separating space, so concatenating the
        // pieces restores the original spacing.
        QString expected = piece == 0 ? QString() : QStringLiteral(" ");
        expected += list.mid(taken, wordsPerPiece.at(piece)).join(QLatin1Char(' '));
        taken += wordsPerPiece.at(piece);
        QCOMPARE(observer.events.at(piece), QStringLiteral("chunk:") + expected);
    }
    QCOMPARE(observer.events.last(), QStringLiteral("complete"));
    QCOMPARE(observer.events.count(QStringLiteral("complete")), 1);
    // Once playback has delivered its last piece, the session no longer reports a simulated
    // stream.
    QVERIFY(!session.isSimulatingStream());
    QCOMPARE(observer.text(), text);
}

void StreamingSessionTest::simulatedChunksJoinBackToTheText_data()
{
    QTest::addColumn<QString>("text");
    // Rows where splitting on blanks is not trivial: runs of blanks, line breaks, blanks at both
    // ends, and empty text.
    QTest::newRow("double spaces give empty words") << QStringLiteral("a  b c d e f g h i j  k");
    QTest::newRow("line breaks stay inside words") << QStringLiteral("one\ntwo three\n\nfour five six seven eight nine");
    QTest::newRow("leading and trailing spaces") << QStringLiteral(" x y z ");
    QTest::newRow("empty text") << QString();
}

void StreamingSessionTest::simulatedChunksJoinBackToTheText()
{
    QFETCH(QString, text);
    const QStringList chunks = StreamingSession::simulatedChunks(text);
    // Even empty text yields at least one chunk, and joining all chunks without a separator must
    // give back the text exactly.
    QVERIFY(!chunks.isEmpty());
    QCOMPARE(chunks.join(QString()), text);
}

// A stream line carrying a whole message instead of a delta is played back like a whole answer:
// the first eight words at once, the remaining two 30 ms later.
void StreamingSessionTest::messageLineInsideAStream()
{
    const QString text = QStringLiteral("a b c d e f g h i j");
    peer->route("POST", "/stream",
                PeerReply::stream({"data: {\"choices\":[{\"message\":{\"content\":\"" + text.toUtf8() + "\"}}]}\n\n",
                                   "data: [DONE]\n\n"}));
    StreamingSession session(*network);
    Observer observer;
    run(session, observer);
    QTRY_VERIFY_WITH_TIMEOUT(!observer.events.isEmpty(), networkWait);
    QCOMPARE(observer.events, QStringList({"chunk:a b c d e f g h"}));
    // The request's own end must not complete the answer before the playback has.
    waitForAnotherRequest();
    QCOMPARE(observer.events, QStringList({"chunk:a b c d e f g h"}));
    // Only the fake clock, not the end of the request, releases the second piece and the single
    // completion.
    env->clock().advance(30ms);
    QCOMPARE(observer.events, QStringList({"chunk:a b c d e f g h", "chunk: i j", "complete"}));
}

void StreamingSessionTest::answersWithoutText_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<QString>("error");

    // A 200 answer that carries an error object is an error, never an empty success.
    QTest::newRow("error object with a message")
        << PeerReply::json(R"({"error":{"message":"The model is overloaded","type":"server_error"}})")
        << "The model is overloaded";
    // An error object without a message string falls back to the generic invalid-response text.
    QTest::newRow("error object without a message") << PeerReply::json(R"({"error":true})") << "Invalid response from OpenAI.";
    QTest::newRow("empty body") << PeerReply::json("") << "No data received from server.";
    // Every data line fails to parse, so even with a proper [DONE] marker no text exists and the
    // answer is an error.
    QTest::newRow("malformed JSON lines only")
        << PeerReply::stream({"data: {\"choices\": [\n\n", "data: {oops}\n\n", "data: [DONE]\n\n"})
        << "Invalid response from OpenAI.";
    QTest::newRow("truncated whole answer") << PeerReply::malformedJson() << "Invalid response from OpenAI.";
    QTest::newRow("JSON of another shape") << PeerReply::json(R"({"result":"ok"})") << "Invalid response from OpenAI.";
}

void StreamingSessionTest::answersWithoutText()
{
    QFETCH(PeerReply, reply);
    QFETCH(QString, error);
    peer->route("POST", "/stream", reply);
    StreamingSession session(*network);
    Observer observer;
    run(session, observer);
    QTRY_VERIFY_WITH_TIMEOUT(observer.ended(), networkWait);
    QCOMPARE(observer.events, QStringList({QStringLiteral("error:") + error}));
}

// Text already delivered stays recorded, the error line ends the answer at once, and the delta
// sent after it is never reported.
void StreamingSessionTest::errorLineInsideAStreamEndsIt()
{
    QList<QByteArray> chunks{deltaLine(QStringLiteral("Par")), deltaLine(QStringLiteral("tial")),
                             "data: {\"error\":{\"message\":\"Service Unavailable\"}}\n\n", deltaLine(QStringLiteral("never"))};
    peer->route("POST", "/stream", PeerReply::stream(chunks));
    StreamingSession session(*network);
    Observer observer;
    run(session, observer);
    QTRY_VERIFY_WITH_TIMEOUT(observer.ended(), networkWait);
    QCOMPARE(observer.events, QStringList({"chunk:Par", "chunk:tial", "error:Service Unavailable"}));
}

void StreamingSessionTest::endOfAStream_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<QStringList>("events");

    // A stream that just stops looks complete to the network stack now and then (the close is noticed
    // before the last bytes); without its closing lines it is a cut stream.
    QTest::newRow("stream without its closing lines")
        << PeerReply::stream({deltaLine(QStringLiteral("a")), deltaLine(QStringLiteral("b"))})
        << QStringList({"chunk:a", "chunk:b", "error:The network connection was lost."});
    // Either the [DONE] marker or a finish reason is enough to mark the stream as closed properly.
    QTest::newRow("done marker alone closes it")
        << PeerReply::stream({deltaLine(QStringLiteral("a")), "data: [DONE]\n\n"}) << QStringList({"chunk:a", "complete"});
    QTest::newRow("finish reason alone closes it")
        << PeerReply::stream({deltaLine(QStringLiteral("a")), "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"})
        << QStringList({"chunk:a", "complete"});
    // A final line with no trailing line break is still parsed, and its content and finish reason
    // both take effect.
    QTest::newRow("last line without a line break is processed")
        << PeerReply::stream({deltaLine(QStringLiteral("a")),
                              "data: {\"choices\":[{\"delta\":{\"content\":\"b\"},\"finish_reason\":\"stop\"}]}"})
        << QStringList({"chunk:a", "chunk:b", "complete"});
    // The reply is cut after 30 bytes, so the body is shorter than its announced length; this is
    // reported as a lost connection, with no partial playback.
    PeerReply shortWhole = PeerReply::json(wholeAnswer(QStringLiteral("one two three")));
    shortWhole.cutAfterBytes = 30;
    QTest::newRow("whole answer shorter than announced") << shortWhole << QStringList({"error:The network connection was lost."});
}

void StreamingSessionTest::endOfAStream()
{
    QFETCH(PeerReply, reply);
    QFETCH(QStringList, events);
    peer->route("POST", "/stream", reply);
    StreamingSession session(*network);
    Observer observer;
    run(session, observer);
    QTRY_VERIFY_WITH_TIMEOUT(observer.ended(), networkWait);
    QCOMPARE(observer.events, events);
}

// The reply stops partway through the second piece's line. The first piece is delivered, the
// broken line is dropped, and exactly one error follows.
void StreamingSessionTest::cutStreamIsReportedOnce()
{
    const QList<QByteArray> chunks = streamChunks({QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")});
    PeerReply reply = PeerReply::stream(chunks);
    reply.chunkDelayMs = 5;
    reply.cutAfterBytes = chunks.at(0).size() + chunks.at(1).size() + 10;  // inside the second piece's line
    peer->route("POST", "/stream", reply);
    StreamingSession session(*network);
    Observer observer;
    run(session, observer);
    QTRY_VERIFY_WITH_TIMEOUT(observer.ended(), networkWait);
    // Two events in all means the cut is not reported twice, once for the broken read and again
    // when the request ends.
    QCOMPARE(observer.events.size(), 2);
    QCOMPARE(observer.events.first(), QStringLiteral("chunk:first"));
    QCOMPARE(observer.events.last(), QStringLiteral("error:The network connection was lost."));
}

// The peer holds the request without answering; the session measures sixty seconds on the fake
// clock.
void StreamingSessionTest::silentServerTimesOutAfterSixtySeconds()
{
    PeerReply reply = PeerReply::stream(streamChunks({QStringLiteral("late")}));
    reply.stall = true;
    peer->route("POST", "/stream", reply);
    StreamingSession session(*network);
    Observer observer;
    run(session, observer);
    // Waiting until the peer holds the request makes sure the timeout clock starts only after the
    // request has been sent.
    QTRY_COMPARE_WITH_TIMEOUT(peer->stalledCount(), 1, networkWait);

    env->clock().advance(59s);
    QVERIFY(observer.events.isEmpty());
    env->clock().advance(1s);
    QCOMPARE(observer.events, QStringList({"error:The request timed out."}));
    // The held reply is let through after the timeout, and the session must ignore it.
    peer->releaseStalled();
    expectNothingMoreAfterCancel(observer.events, observer);
}

void StreamingSessionTest::refusedConnection()
{
    StreamingSession session(*network);
    Observer observer;
    // Port 9 on the loopback address is expected to have no listener, so the connection is refused
    // and one error is reported.
    session.start(post(QUrl(QStringLiteral("http://127.0.0.1:9/api/chat"))), "{}", observer.chunk(), observer.complete(),
                  observer.error());
    QTRY_VERIFY_WITH_TIMEOUT(observer.ended(), networkWait);
    QCOMPARE(observer.events.size(), 1);
    QCOMPARE(observer.events.first(), QStringLiteral("error:Could not connect to the server."));
}

// The caller stops the answer as its first piece arrives (as a new request would), from inside onChunk.
void StreamingSessionTest::cancelWhileStreamingReportsNothing()
{
    peer->route("POST", "/stream", streamReply({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}, 20));
    StreamingSession session(*network);
    Observer observer;
    // The chunk callback captures the session by reference and cancels it from inside its own
    // callback, so the session must tolerate being stopped while it is delivering a piece.
    session.start(post(peer->url(QStringLiteral("/stream"))), "{}",
                  [&](const QString& piece) {
                      observer.events << QStringLiteral("chunk:") + piece;
                      session.cancel();
                  },
                  observer.complete(), observer.error());
    QTRY_VERIFY_WITH_TIMEOUT(!observer.events.isEmpty(), networkWait);
    QCOMPARE(observer.events, QStringList({"chunk:one"}));
    expectNothingMoreAfterCancel(observer.events, observer);
}

// 18 words play back as 8, 8, 2. After the first piece and 30 ms, two chunks have arrived and
// playback is still running.
void StreamingSessionTest::cancelStopsAPlayback()
{
    peer->route("POST", "/stream", PeerReply::json(wholeAnswer(QStringLiteral("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18"))));
    StreamingSession session(*network);
    Observer observer;
    run(session, observer);
    QTRY_VERIFY_WITH_TIMEOUT(!observer.events.isEmpty(), networkWait);
    env->clock().advance(30ms);
    QCOMPARE(observer.events.size(), 2);
    QVERIFY(session.isSimulatingStream());
    session.cancel();
    QVERIFY(!session.isSimulatingStream());
    // A full second more would have released the last piece and the completion had the cancel not
    // stopped the playback timer.
    env->clock().advance(1s);
    QCOMPARE(observer.events.size(), 2);
}

TEVU_TEST(StreamingSessionTest)
#include "StreamingSessionTest.moc"
