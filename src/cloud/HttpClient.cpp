#include "HttpClient.h"

#include "HttpWire.h"
#include "core/Environment.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

namespace tevu {

namespace {
// Connections kept open per host: the hosted clients send a few requests at a time at most.
constexpr qsizetype maxIdlePerOrigin = 4;

QString originOf(const QUrl& url)
{
    const bool secure = url.scheme() == QLatin1String("https");
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(url.port(secure ? 443 : 80));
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
    QByteArray wire;  // head and body, written at once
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

HttpClient::~HttpClient() = default;

void HttpClient::send(const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body,
                      Duration timeout, QObject* context, Done done)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->method = method;
    exchange->url = url;
    exchange->wire = httpWire::requestHead(method, url, headers, body.size()) + body;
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
    exchange->reader = std::make_unique<httpWire::ResponseReader>(exchange->method == "HEAD", maxBodyBytes);
    exchange->watcher = new QObject(this);
    QObject* watcher = exchange->watcher;
    QAbstractSocket* socket = takeIdle(originOf(url));
    exchange->reused = socket != nullptr;
    const bool secure = url.scheme() == QLatin1String("https");
    if (!socket) {
        if (secure) {
            auto* ssl = new QSslSocket(this);
            connect(ssl, &QSslSocket::encrypted, watcher, [this, exchange] { write(exchange); });
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
        }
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
        HttpResponse response;
        response.status = exchange->reader->status();
        response.body = exchange->reader->body();
        finish(exchange, response);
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
        delete exchange->watcher;
        exchange->watcher = nullptr;
        exchange->socket->abort();
        exchange->socket->deleteLater();
        start(exchange);
        return;
    }
    received(exchange);  // what is left in the socket
    if (exchange->finished)
        return;
    if (exchange->reader->closed() == httpWire::ResponseReader::State::complete) {
        HttpResponse response;
        response.status = exchange->reader->status();
        response.body = exchange->reader->body();
        finish(exchange, response);
    } else {
        finish(exchange, transportFailure(QStringLiteral("the connection closed before the whole answer")));
    }
}

void HttpClient::finish(const std::shared_ptr<Exchange>& exchange, HttpResponse response, Delivery delivery)
{
    if (exchange->finished)
        return;
    exchange->finished = true;
    exchange->timer.cancel();
    delete exchange->watcher;
    exchange->watcher = nullptr;
    if (QAbstractSocket* socket = exchange->socket) {
        if (response.answered() && exchange->reader->keepAlive() && socket->state() == QAbstractSocket::ConnectedState
            && socket->bytesAvailable() == 0) {
            keepIdle(originOf(exchange->url), socket);
        } else {
            socket->abort();
            socket->deleteLater();
        }
        exchange->socket = nullptr;
    }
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
