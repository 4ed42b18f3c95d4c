#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace tevu::test {

struct PeerPart {
    QByteArray name;
    QByteArray filename;
    QByteArray contentType;
    QByteArray content;
};

// One request as the peer received it.
struct PeerRequest {
    QByteArray method;
    QByteArray path;       // without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case
    QByteArray body;       // empty for multipart forms: see parts
    QList<PeerPart> parts;

    QByteArray header(const QByteArray& name) const;
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

// What the peer answers, faults included.
struct PeerReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QByteArray> chunks;  // when set: a chunked (streamed) answer, sent in this order
    int chunkDelayMs = 0;      // real pause between chunks, for pacing only: time-outs are tested with stall
    std::function<void(int index)> onChunkSent;  // called on the peer's thread right before a chunk is written
    QList<QPair<QByteArray, QByteArray>> headers;

    int delayMs = 0;            // real pause before the answer
    bool stall = false;         // hold the answer until releaseStalled() or stop()
    qint64 cutAfterBytes = -1;  // drop the connection after this many body bytes

    static PeerReply json(const QByteArray& body, int status = 200);
    static PeerReply text(const QByteArray& body, int status = 200);
    static PeerReply stream(const QList<QByteArray>& chunks, const QByteArray& contentType = "text/event-stream");
    static PeerReply malformedJson();  // a body that starts like JSON and is not
    static PeerReply error(int status, const QByteArray& body = "{\"error\":\"injected\"}");
};

// A scripted HTTP server on 127.0.0.1 and a free port, standing in for the backend, Groq, DeepL and the
// other HTTP peers. Routes match method and path exactly; anything else answers 404.
class HttpPeer {
public:
    using Handler = std::function<PeerReply(const PeerRequest&)>;

    HttpPeer();
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    void route(const QByteArray& method, const QByteArray& path, const PeerReply& reply);
    void route(const QByteArray& method, const QByteArray& path, Handler handler);
    // Answers in turn, the last one repeating.
    void routeSequence(const QByteArray& method, const QByteArray& path, const QList<PeerReply>& replies);

    quint16 port() const;
    QString baseUrl() const;  // "http://127.0.0.1:<port>"
    QUrl url(const QString& pathAndQuery) const;

    QList<PeerRequest> requests() const;
    QList<PeerRequest> requests(const QByteArray& method, const QByteArray& path) const;
    int stalledCount() const;
    void releaseStalled();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace tevu::test
