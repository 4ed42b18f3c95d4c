#include "HttpClient.h"

#include "HttpWire.h"
#include "core/Environment.h"

#include <QNetworkProxyFactory>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

namespace tevu {

namespace {
// Connections kept open per host: the hosted clients send a few requests at a time at most.
constexpr qsizetype maxIdlePerOrigin = 4;

bool isSecure(const QUrl& url)
{
    return url.scheme() == QLatin1String("https");
}

QString originOf(const QUrl& url)
{
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(url.port(isSecure(url) ? 443 : 80));
}

// The proxy Qt's own client would take for this URL (the application's proxy or factory, else the system's
// settings such as http_proxy and no_proxy): for plain HTTP the first HTTP or SOCKS proxy, for HTTPS the
// first that can tunnel. An HTTP proxy carries plain HTTP as itself (the request names the whole URL); every
// other proxy is the socket's.
QNetworkProxy proxyFor(const QUrl& url)
{
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url))) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
            return QNetworkProxy(QNetworkProxy::NoProxy);
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::Socks5Proxy:
            return proxy;
        case QNetworkProxy::HttpCachingProxy:
            if (!isSecure(url))
                return proxy;
            break;
        case QNetworkProxy::FtpCachingProxy:
            break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// A plain HTTP request that an HTTP proxy forwards: the socket talks to the proxy, the request names the URL.
bool forwardedByProxy(const QUrl& url, const QNetworkProxy& proxy)
{
    return !isSecure(url)
        && (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void removeHeaders(HttpClient::Headers& headers, std::initializer_list<QByteArrayView> names)
{
    headers.removeIf([&](const QPair<QByteArray, QByteArray>& header) {
        for (QByteArrayView name : names)
            if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    });
}

HttpResponse transportFailure(const QString& words)
{
    HttpResponse response;
    response.failure = HttpResponse::Failure::transport;
    response.transportError = words;
    return response;
}
}  // namespace

struct HttpClient::Exchange {
    QByteArray method;
    QUrl url;
    Headers headers;
    QByteArray body;
    QNetworkProxy proxy;
    QString origin;   // of the kept connections this request may use: the URL's, and its proxy
    QByteArray wire;  // head and body, written at once
    int redirects = 0;
    Done done;
    QPointer<QObject> guard;
    bool hasContext = false;
    TimerHandle timer;
    QAbstractSocket* socket = nullptr;
    QObject* watcher = nullptr;  // holds this exchange's connections to its socket
    bool reused = false;         // the socket carried an earlier request
    bool retried = false;
    bool finished = false;
    std::unique_ptr<httpWire::ResponseReader> reader;
};

HttpClient::HttpClient(QObject* parent) : QObject(parent) {}

HttpClient::~HttpClient()
{
    // The sockets are children and outlive the members: one that closes as it goes would report to a
    // client already half gone (and an exchange in flight would try again on it).
    for (QAbstractSocket* socket : findChildren<QAbstractSocket*>(Qt::FindDirectChildrenOnly)) {
        socket->disconnect();
        socket->abort();
    }
}

void HttpClient::send(const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body,
                      Duration timeout, QObject* context, Done done)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->method = method;
    exchange->url = url;
    exchange->headers = headers;
    exchange->body = body;
    exchange->done = std::move(done);
    exchange->guard = context;
    exchange->hasContext = context != nullptr;
    exchange->timer = env().scheduler->after(timeout, this, [this, exchange] {
        HttpResponse response;
        response.failure = HttpResponse::Failure::timeout;
        response.transportError = QStringLiteral("no answer in time");
        // Told at once, on the clock's turn, as a caller that moves the clock expects.
        finish(exchange, response, Delivery::now);
    });
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        QMetaObject::invokeMethod(
            this, [this, exchange] { finish(exchange, transportFailure(QStringLiteral("Protocol is unknown"))); },
            Qt::QueuedConnection);
        return;
    }
    start(exchange);
}

void HttpClient::start(const std::shared_ptr<Exchange>& exchange)
{
    const QUrl& url = exchange->url;
    exchange->proxy = proxyFor(url);
    const bool viaProxy = forwardedByProxy(url, exchange->proxy);
    Headers headers = exchange->headers;
    if (viaProxy && !exchange->proxy.user().isEmpty()) {
        const QByteArray credentials = (exchange->proxy.user() + QLatin1Char(':') + exchange->proxy.password()).toUtf8();
        headers.append({"Proxy-Authorization", "Basic " + credentials.toBase64()});
    }
    exchange->wire = httpWire::requestHead(exchange->method, url, headers, exchange->body.size(),
                                           viaProxy ? httpWire::Target::absolute : httpWire::Target::origin)
        + exchange->body;
    exchange->origin = originOf(url);
    if (exchange->proxy.type() != QNetworkProxy::NoProxy)
        exchange->origin += QStringLiteral(" via %1:%2:%3")
                                .arg(int(exchange->proxy.type()))
                                .arg(exchange->proxy.hostName())
                                .arg(exchange->proxy.port());

    exchange->reader = std::make_unique<httpWire::ResponseReader>(exchange->method == "HEAD", maxBodyBytes);
    exchange->watcher = new QObject(this);
    QObject* watcher = exchange->watcher;
    QAbstractSocket* socket = takeIdle(exchange->origin);
    exchange->reused = socket != nullptr;
    const bool secure = isSecure(url);
    if (!socket) {
        if (secure) {
            auto* ssl = new QSslSocket(this);
            connect(ssl, &QSslSocket::encrypted, watcher, [this, exchange] { write(exchange); });
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
        }
        // The proxy was chosen above; the socket must not look for one of its own.
        socket->setProxy(viaProxy ? QNetworkProxy(QNetworkProxy::NoProxy) : exchange->proxy);
        connect(socket, &QAbstractSocket::connected, watcher, [this, exchange, secure] {
            exchange->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            if (!secure)
                write(exchange);
        });
    }
    exchange->socket = socket;
    connect(socket, &QIODevice::readyRead, watcher, [this, exchange] { received(exchange); });
    connect(socket, &QAbstractSocket::disconnected, watcher, [this, exchange] { closed(exchange); });
    connect(socket, &QAbstractSocket::errorOccurred, watcher, [this, exchange](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            closed(exchange);
        else
            finish(exchange, transportFailure(exchange->socket->errorString()));
    });
    if (exchange->reused) {
        write(exchange);
    } else if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        ssl->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else if (viaProxy) {
        socket->connectToHost(exchange->proxy.hostName(), exchange->proxy.port());
    } else {
        socket->connectToHost(url.host(), quint16(url.port(80)));
    }
}

void HttpClient::write(const std::shared_ptr<Exchange>& exchange)
{
    exchange->socket->write(exchange->wire);
}

void HttpClient::received(const std::shared_ptr<Exchange>& exchange)
{
    using State = httpWire::ResponseReader::State;
    const State state = exchange->reader->feed(exchange->socket->readAll());
    if (state == State::complete) {
        answered(exchange);
    } else if (state == State::malformed) {
        finish(exchange, transportFailure(exchange->reader->tooLarge() ? QStringLiteral("the answer is too large")
                                                                       : QStringLiteral("the answer is not HTTP")));
    }
}

void HttpClient::closed(const std::shared_ptr<Exchange>& exchange)
{
    if (exchange->finished)
        return;
    // Closed before any byte of an answer: a kept connection the server had closed meanwhile, or a server
    // that dropped the connection without a word. The request is sent once more on a new connection, as
    // Qt's own HTTP client did.
    if (!exchange->retried && exchange->reader->untouched()) {
        exchange->retried = true;
        release(exchange, false);
        start(exchange);
        return;
    }
    const QAbstractSocket* socket = exchange->socket;
    received(exchange);  // what is left in the socket
    if (exchange->finished || exchange->socket != socket)
        return;
    if (exchange->reader->closed() == httpWire::ResponseReader::State::complete) {
        answered(exchange);
    } else {
        finish(exchange, transportFailure(QStringLiteral("the connection closed before the whole answer")));
    }
}

// A complete answer: a redirect leads to the next request of the exchange, anything else is the answer.
void HttpClient::answered(const std::shared_ptr<Exchange>& exchange)
{
    const httpWire::ResponseReader& reader = *exchange->reader;
    const QByteArray location = reader.header("Location");
    if (!isRedirect(reader.status()) || location.isEmpty()) {
        HttpResponse response;
        response.status = reader.status();
        response.body = reader.body();
        finish(exchange, response);
        return;
    }
    const QUrl target = exchange->url.resolved(QUrl::fromEncoded(location));
    if (!target.isValid() || (target.scheme() != QLatin1String("http") && !isSecure(target))) {
        finish(exchange, transportFailure(QStringLiteral("a redirect to an unknown protocol")));
        return;
    }
    // Following an https address to a plain http one would hand the request to anyone on the way.
    if (isSecure(exchange->url) && !isSecure(target)) {
        finish(exchange, transportFailure(QStringLiteral("an insecure redirect")));
        return;
    }
    if (exchange->redirects >= maxRedirects) {
        finish(exchange, transportFailure(QStringLiteral("too many redirects")));
        return;
    }
    ++exchange->redirects;
    release(exchange, true);
    // 303 asks for the result with GET, and browsers treat a POST answered by 301 or 302 so; 307 and 308
    // repeat the request as it was.
    const int status = reader.status();
    if ((status == 303 && exchange->method != "HEAD") || ((status == 301 || status == 302) && exchange->method == "POST")) {
        exchange->method = "GET";
        exchange->body.clear();
        removeHeaders(exchange->headers, {"Content-Type", "Content-Length", "Content-Encoding"});
    }
    // Credentials meant for one site are not handed to another.
    if (originOf(target) != originOf(exchange->url))
        removeHeaders(exchange->headers, {"Authorization", "Cookie", "Host"});
    exchange->url = target;
    exchange->retried = false;
    start(exchange);
}

// Lets the exchange's connection go: kept for the next request to its origin when the answer allows it.
void HttpClient::release(const std::shared_ptr<Exchange>& exchange, bool keep)
{
    delete exchange->watcher;
    exchange->watcher = nullptr;
    QAbstractSocket* socket = exchange->socket;
    if (!socket)
        return;
    exchange->socket = nullptr;
    if (keep && exchange->reader->keepAlive() && socket->state() == QAbstractSocket::ConnectedState
        && socket->bytesAvailable() == 0) {
        keepIdle(exchange->origin, socket);
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

void HttpClient::finish(const std::shared_ptr<Exchange>& exchange, HttpResponse response, Delivery delivery)
{
    if (exchange->finished)
        return;
    exchange->finished = true;
    exchange->timer.cancel();
    release(exchange, response.answered());
    auto deliver = [exchange, response = std::move(response)] {
        if (exchange->hasContext && exchange->guard.isNull())
            return;
        Done done = std::move(exchange->done);
        done(response);
    };
    // An answer is delivered from the event loop, never from inside a socket's signal: the callback may
    // drop this client and its sockets.
    if (delivery == Delivery::now)
        deliver();
    else
        QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
}

QAbstractSocket* HttpClient::takeIdle(const QString& origin)
{
    auto found = idle.find(origin);
    if (found == idle.end())
        return nullptr;
    QAbstractSocket* socket = nullptr;
    while (!found->isEmpty() && !socket) {
        const IdleSocket kept = found->takeLast();
        disconnect(kept.closed);
        if (kept.socket->state() == QAbstractSocket::ConnectedState && kept.socket->bytesAvailable() == 0) {
            socket = kept.socket;
        } else {
            kept.socket->abort();
            kept.socket->deleteLater();
        }
    }
    if (found->isEmpty())
        idle.erase(found);
    return socket;
}

void HttpClient::keepIdle(const QString& origin, QAbstractSocket* socket)
{
    QList<IdleSocket>& sockets = idle[origin];
    if (sockets.size() >= maxIdlePerOrigin) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The server may close a kept connection at any time (or send what it should not): then it goes.
    auto drop = [this, origin, socket] {
        auto found = idle.find(origin);
        if (found == idle.end())
            return;
        for (qsizetype i = 0; i < found->size(); ++i) {
            if (found->at(i).socket == socket) {
                disconnect(found->at(i).closed);
                found->removeAt(i);
                break;
            }
        }
        if (found->isEmpty())
            idle.erase(found);
        socket->abort();
        socket->deleteLater();
    };
    const QMetaObject::Connection closed = connect(socket, &QAbstractSocket::disconnected, this, drop);
    sockets.append({socket, closed});
}

void HttpClient::postJson(const QUrl& url, const QByteArray& json, const QString& bearer, Duration timeout,
                          QObject* context, Done done)
{
    Headers headers{{"Content-Type", "application/json"}};
    if (!bearer.isEmpty())
        headers.append({"Authorization", "Bearer " + bearer.toUtf8()});
    send("POST", url, headers, json, timeout, context, std::move(done));
}

}  // namespace tevu
