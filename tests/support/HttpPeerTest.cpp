/*
 * Exercises HttpPeer through QNetworkAccessManager: canned routes and the request log, a table of
 * injected faults, ordered streamed chunks, and a stalled reply held until released. Each test
 * runs its own peer and fetches synchronously through fetch().
 */
#include "support/HttpPeer.h"
#include "support/TestRegistry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace tevu::test;

// Registered so that PeerReply and Transport can be table columns read with QFETCH.
Q_DECLARE_METATYPE(PeerReply)

enum class Transport { ok, error, either };
Q_DECLARE_METATYPE(Transport)

namespace {
// status stays 0 when no HTTP status attribute was received.
struct Outcome {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

Outcome fetch(QNetworkAccessManager& nam, const QUrl& url, const QByteArray& method = "GET",
              const QByteArray& body = {})
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = nam.sendCustomRequest(request, method, body);
    QByteArray received;
    // Bytes are gathered as they arrive because the connection may drop mid-body, and the readAll
    // after finished picks up whatever remains.
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waits up to 10 s; on a timeout the outcome holds whatever arrived.
    finished.wait(10000);
    received += reply->readAll();
    Outcome outcome{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(), received};
    reply->deleteLater();
    return outcome;
}
}  // namespace

class HttpPeerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cannedAnswersAndRecordedRequests();
    void faults_data();
    void faults();
    void streamedChunksArriveInOrder();
    void stallHoldsUntilReleased();
};

void HttpPeerTest::cannedAnswersAndRecordedRequests()
{
    HttpPeer peer;
    peer.route("POST", "/api/chat", PeerReply::json("{\"ok\":true}"));
    QNetworkAccessManager nam;

    // The query string is not part of the route path, so "/api/chat?x=1" matches "/api/chat".
    const Outcome hit = fetch(nam, peer.url(QStringLiteral("/api/chat?x=1")), "POST", "{\"q\":\"hi\"}");
    QCOMPARE(hit.status, 200);
    QCOMPARE(hit.body, QByteArray("{\"ok\":true}"));

    // This path has no route, so it gets 404, but the request is still recorded.
    const Outcome miss = fetch(nam, peer.url(QStringLiteral("/nowhere")));
    QCOMPARE(miss.status, 404);

    const auto recorded = peer.requests("POST", "/api/chat");
    QCOMPARE(recorded.size(), 1);
    QCOMPARE(recorded.first().body, QByteArray("{\"q\":\"hi\"}"));
    QCOMPARE(recorded.first().query.queryItemValue(QStringLiteral("x")), QStringLiteral("1"));
    QCOMPARE(recorded.first().header("Content-Type"), QByteArray("application/json"));
    // Two requests in all: the routed POST and the unrouted GET.
    QCOMPARE(peer.requests().size(), 2);
}

void HttpPeerTest::faults_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<int>("status");
    // Qt's HTTP/1.1 client does not always report a chunked answer whose connection dropped before the
    // closing chunk as an error: for that row only the truncated body is certain.
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("error status with its body") << PeerReply::error(503, "busy") << 503 << Transport::error << QByteArray("busy");
    QTest::newRow("malformed JSON")
        << PeerReply::malformedJson() << 200 << Transport::ok << PeerReply::malformedJson().body;
    // Sixteen bytes are announced and six sent, giving the body "012345" and a transport error for
    // the short body.
    PeerReply cut = PeerReply::json("0123456789abcdef");
    cut.cutAfterBytes = 6;
    QTest::newRow("connection cut inside the body") << cut << 200 << Transport::error << QByteArray("012345");
    // The first chunk's 11 bytes plus 3 of the second reach the cut of 14.
    PeerReply cutStream = PeerReply::stream({"data: one\n\n", "data: two\n\n", "data: three\n\n"});
    cutStream.cutAfterBytes = 14;
    QTest::newRow("connection cut inside a stream")
        << cutStream << 200 << Transport::either << QByteArray("data: one\n\ndat");
    PeerReply slow = PeerReply::json("late");
    slow.delayMs = 50;
    // A 50 ms delay still ends normally, with no error.
    QTest::newRow("slow answer") << slow << 200 << Transport::ok << QByteArray("late");
}

void HttpPeerTest::faults()
{
    QFETCH(PeerReply, reply);
    QFETCH(int, status);
    QFETCH(Transport, transport);
    QFETCH(QByteArray, body);

    HttpPeer peer;
    peer.route("GET", "/x", reply);
    QNetworkAccessManager nam;
    const Outcome outcome = fetch(nam, peer.url(QStringLiteral("/x")));
    QCOMPARE(outcome.status, status);
    // The either row checks only status and body.
    if (transport != Transport::either)
        QCOMPARE(outcome.error != QNetworkReply::NoError, transport == Transport::error);
    QCOMPARE(outcome.body, body);
}

void HttpPeerTest::streamedChunksArriveInOrder()
{
    HttpPeer peer;
    PeerReply reply = PeerReply::stream({"data: a\n\n", "data: b\n\n", "data: [DONE]\n\n"});
    // A 5 ms pause between chunks must neither reorder nor merge their content.
    reply.chunkDelayMs = 5;
    peer.route("POST", "/s", reply);
    QNetworkAccessManager nam;
    const Outcome outcome = fetch(nam, peer.url(QStringLiteral("/s")), "POST");
    QCOMPARE(outcome.error, QNetworkReply::NoError);
    QCOMPARE(outcome.body, QByteArray("data: a\n\ndata: b\n\ndata: [DONE]\n\n"));
}

void HttpPeerTest::stallHoldsUntilReleased()
{
    HttpPeer peer;
    PeerReply stalled = PeerReply::json("finally");
    stalled.stall = true;
    peer.route("GET", "/slow", stalled);
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(peer.url(QStringLiteral("/slow"))));
    // Polls until the server thread has entered the stall, so the unfinished check below tests the
    // hold rather than a slow start.
    QTRY_COMPARE_WITH_TIMEOUT(peer.stalledCount(), 1, 10000);
    QVERIFY(!reply->isFinished());

    peer.releaseStalled();
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    QCOMPARE(reply->readAll(), QByteArray("finally"));
    delete reply;
}

TEVU_TEST(HttpPeerTest)
#include "HttpPeerTest.moc"
