/*
 * Runs a cpp-httplib server on a background thread. For each request it builds a PeerRequest,
 * records it, looks up a handler by exact method and path, and writes the returned PeerReply,
 * including delays, stalls, streamed chunks and cut connections. Routes, the request log, the
 * stall counter and the stopping flag live in Impl under one mutex, shared between the test thread
 * and the server's threads. stop() sets stopping before stopping the server, so stalled requests
 * and streams unwind instead of blocking the join.
 */
#include "HttpPeer.h"

#include <httplib.h>

#include <QMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tevu::test {

QByteArray PeerRequest::header(const QByteArray& name) const
{
    // handle() stores header names in lower case, so lowering the asked name makes the lookup
    // case-insensitive. The first match wins, and an absent header gives an empty array.
    const QByteArray lower = name.toLower();
    for (const auto& [key, value] : headers) {
        if (key == lower)
            return value;
    }
    return {};
}

PeerReply PeerReply::json(const QByteArray& body, int status)
{
    PeerReply r;
    r.status = status;
    r.body = body;
    return r;
}

PeerReply PeerReply::text(const QByteArray& body, int status)
{
    // Only the content type differs from json().
    PeerReply r = json(body, status);
    r.contentType = "text/plain; charset=utf-8";
    return r;
}

PeerReply PeerReply::stream(const QList<QByteArray>& chunks, const QByteArray& contentType)
{
    // The body stays empty and the status keeps its default of 200.
    PeerReply r;
    r.chunks = chunks;
    r.contentType = contentType;
    return r;
}

PeerReply PeerReply::malformedJson()
{
    return json("{\"choices\": [{\"message\": {\"content\": \"trunc");
}

PeerReply PeerReply::error(int status, const QByteArray& body)
{
    return json(body, status);
}

struct HttpPeer::Impl {
    httplib::Server server;
    std::thread thread;
    int boundPort = 0;

    // Guards every field below it, because handlers run on server threads while the test calls
    // route(), requests() and releaseStalled().
    mutable std::mutex mutex;
    std::condition_variable stallReleased;
    // Each releaseStalled() bumps this value, and a waiter leaves once it differs from the value
    // the waiter saw on entry.
    quint64 releaseGeneration = 0;
    bool stopping = false;
    int stalled = 0;
    QMap<QPair<QByteArray, QByteArray>, Handler> routes;
    QList<PeerRequest> received;

    void handle(const httplib::Request& req, httplib::Response& res);
    bool waitWhileStalled();
    void send(const PeerReply& reply, httplib::Response& res);
};

HttpPeer::HttpPeer() : d(std::make_unique<Impl>())
{
    // One catch-all handler per method sends every request through handle(), which does the exact
    // matching.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    d->server.Put(".*", handler);
    d->server.Patch(".*", handler);
    d->server.Delete(".*", handler);
    d->server.Options(".*", handler);
    // One request per connection: a client that keeps connections alive cannot hold up stop().
    d->server.set_keep_alive_max_count(1);
    // Streamed chunks leave at once instead of waiting for the previous one's acknowledgement (Nagle).
    d->server.set_tcp_nodelay(true);
    // The system picks a free port on loopback, and listen_after_bind then serves it on the
    // thread.
    d->boundPort = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // stop() only ends a server that is already running: one stopped before its thread got going would
    // keep listening and hang the join.
    for (int i = 0; i < 5000 && !d->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpPeer::~HttpPeer()
{
    stop();
}

void HttpPeer::stop()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    // The flag is set under the lock first, so woken stall waiters see stopping and chunk
    // providers quit on their next call.
    d->stallReleased.notify_all();
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

void HttpPeer::route(const QByteArray& method, const QByteArray& path, const PeerReply& reply)
{
    route(method, path, [reply](const PeerRequest&) { return reply; });
}

void HttpPeer::route(const QByteArray& method, const QByteArray& path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    // Assigning replaces any earlier handler for the same method and path.
    d->routes[{method, path}] = std::move(handler);
}

void HttpPeer::routeSequence(const QByteArray& method, const QByteArray& path, const QList<PeerReply>& replies)
{
    // Every copy of the handler shares this counter, and it is atomic because requests run on
    // server threads.
    auto next = std::make_shared<std::atomic<int>>(0);
    route(method, path, [replies, next](const PeerRequest&) {
        // With three replies, requests get indices 0, 1, 2, 2 and so on. With no replies the index
        // is -1, and value() returns a default PeerReply.
        const int index = std::min(next->fetch_add(1), int(replies.size()) - 1);
        return replies.value(index);
    });
}

quint16 HttpPeer::port() const
{
    return quint16(d->boundPort);
}

QString HttpPeer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->boundPort);
}

QUrl HttpPeer::url(const QString& pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

QList<PeerRequest> HttpPeer::requests() const
{
    std::lock_guard lock(d->mutex);
    // Returns a copy, so the caller reads it without holding the lock.
    return d->received;
}

QList<PeerRequest> HttpPeer::requests(const QByteArray& method, const QByteArray& path) const
{
    QList<PeerRequest> matching;
    for (const PeerRequest& r : requests()) {
        if (r.method == method && r.path == path)
            matching << r;
    }
    return matching;
}

int HttpPeer::stalledCount() const
{
    std::lock_guard lock(d->mutex);
    return d->stalled;
}

void HttpPeer::releaseStalled()
{
    {
        std::lock_guard lock(d->mutex);
        // Waiters registered before this call wake, while a request that stalls afterwards waits
        // for the next release.
        ++d->releaseGeneration;
    }
    d->stallReleased.notify_all();
}

// Holds a request until the test releases it; false when the peer is stopping instead.
bool HttpPeer::Impl::waitWhileStalled()
{
    std::unique_lock lock(mutex);
    const quint64 generation = releaseGeneration;
    // The request is counted while it waits, so a test can poll stalledCount() to know a request
    // reached the stall.
    ++stalled;
    stallReleased.wait(lock, [&] { return stopping || releaseGeneration != generation; });
    --stalled;
    // False makes send() answer 503.
    return !stopping;
}

void HttpPeer::Impl::handle(const httplib::Request& req, httplib::Response& res)
{
    PeerRequest request;
    request.method = QByteArray::fromStdString(req.method);
    request.path = QByteArray::fromStdString(req.path);
    for (const auto& [key, value] : req.params)
        request.query.addQueryItem(QString::fromStdString(key), QString::fromStdString(value));
    for (const auto& [key, value] : req.headers)
        request.headers.append({QByteArray::fromStdString(key).toLower(), QByteArray::fromStdString(value)});
    request.body = QByteArray::fromStdString(req.body);
    for (const auto& [name, file] : req.files) {
        request.parts.append({QByteArray::fromStdString(file.name), QByteArray::fromStdString(file.filename),
                              QByteArray::fromStdString(file.content_type), QByteArray::fromStdString(file.content)});
    }

    Handler handler;
    {
        std::lock_guard lock(mutex);
        // The request is recorded before the route lookup, so unrouted requests also appear in
        // requests().
        received.append(request);
        handler = routes.value({request.method, request.path});
    }
    if (!handler) {
        res.status = 404;
        res.set_content("{\"error\":\"no route\"}", "application/json");
        return;
    }
    // The handler was copied under the lock and runs outside it, so a slow or stalling reply does
    // not block route(), requests() or releaseStalled().
    send(handler(request), res);
}

void HttpPeer::Impl::send(const PeerReply& reply, httplib::Response& res)
{
    if (reply.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    // If the peer stops while the request is held, it answers 503 instead of the scripted reply.
    if (reply.stall && !waitWhileStalled()) {
        res.status = 503;
        return;
    }
    res.status = reply.status;
    for (const auto& [key, value] : reply.headers)
        res.set_header(key.toStdString(), value.toStdString());
    const std::string contentType = reply.contentType.toStdString();

    if (!reply.chunks.isEmpty()) {
        // Progress lives in shared pointers because the provider is copied and then called once
        // per chunk.
        auto chunks = std::make_shared<QList<QByteArray>>(reply.chunks);
        auto next = std::make_shared<int>(0);
        auto sent = std::make_shared<qint64>(0);
        const qint64 cut = reply.cutAfterBytes;
        const int pause = reply.chunkDelayMs;
        const auto sentHook = reply.onChunkSent;
        res.set_chunked_content_provider(contentType, [=, this](size_t, httplib::DataSink& sink) {
            if (*next >= chunks->size()) {
                sink.done();
                return true;
            }
            // The pause falls only between chunks, never before the first.
            if (*next > 0 && pause > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return false;
            }
            QByteArray chunk = chunks->at((*next)++);
            // Take chunks of 11, 11 and 13 bytes with a cut of 14. The first is sent whole (sent =
            // 11); the second brings the total to 22, which is at least 14, so it is truncated to
            // 3 bytes. A chunk ending exactly at the cut is also written, and then the connection
            // drops.
            if (cut >= 0 && *sent + chunk.size() >= cut) {
                chunk.truncate(int(cut - *sent));
                if (!chunk.isEmpty())
                    sink.write(chunk.constData(), size_t(chunk.size()));
                return false;  // drops the connection without the closing chunk
            }
            *sent += chunk.size();
            // The hook receives the chunk's index and is called before the chunk's bytes are
            // written.
            if (sentHook)
                sentHook(*next - 1);
            sink.write(chunk.constData(), size_t(chunk.size()));
            return true;
        });
        return;
    }

    if (reply.cutAfterBytes >= 0) {
        // For 16 bytes cut at 6, Content-Length still says 16 but only the first 6 bytes exist, so
        // the client sees a short body.
        const auto body = std::make_shared<QByteArray>(reply.body.left(int(reply.cutAfterBytes)));
        // Announce the whole length, send part of it, then drop the connection.
        res.set_content_provider(size_t(reply.body.size()), contentType,
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < size_t(body->size()))
                                         sink.write(body->constData() + offset, size_t(body->size()) - offset);
                                     // Returning false after the prefix ends the response early
                                     // and drops the connection.
                                     return false;
                                 });
        return;
    }
    res.set_content(reply.body.toStdString(), contentType);
}

}  // namespace tevu::test
