#pragma once

#include "core/Scheduler.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>

class QAbstractSocket;

namespace tevu {

struct HttpResponse {
    enum class Failure {
        none,       // the server answered (with any status)
        transport,  // no answer: refused, reset, cut in the middle, too large
        timeout,    // no complete answer within the time-out
    };
    Failure failure = Failure::none;
    int status = 0;
    QByteArray body;
    QString transportError;  // the network layer's words, for log lines

    bool answered() const { return failure == Failure::none; }
    bool success() const { return answered() && status >= 200 && status < 300; }
};

// The hosted clients' one road to HTTP: a request with a time-out on the app's clock and a bounded answer,
// delivered once on the main thread.
//
// HTTP/1.1 over sockets of its own (TLS for https), kept alive between requests to the same host. The
// request's head and body leave in one write on a socket without Nagle's delay: a body sent after its head
// on a Nagle socket waits for the server's delayed acknowledgement (40 ms on Linux) before its last
// segment goes, which a transcription pays on every dictation.
//
// Redirects are followed (301, 302, 303, 307, 308; at most `maxRedirects`, never from https to http), the
// system's or application's proxy is used as Qt's own client used it, and certificates are checked by
// Qt's TLS defaults.
class HttpClient : public QObject {
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Done = std::function<void(const HttpResponse&)>;

    static constexpr Duration defaultTimeout{30000};
    // Answers of the hosted services are small; anything larger is a fault, not data.
    static constexpr qint64 maxBodyBytes = 8 * 1024 * 1024;
    static constexpr int maxRedirects = 10;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // `done` is dropped when `context` is destroyed first.
    void send(const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body,
              Duration timeout, QObject* context, Done done);

    void postJson(const QUrl& url, const QByteArray& json, const QString& bearer, Duration timeout,
                  QObject* context, Done done);

private:
    struct Exchange;
    struct IdleSocket {
        QAbstractSocket* socket;
        QMetaObject::Connection closed;
    };

    void start(const std::shared_ptr<Exchange>& exchange);
    void write(const std::shared_ptr<Exchange>& exchange);
    void received(const std::shared_ptr<Exchange>& exchange);
    void closed(const std::shared_ptr<Exchange>& exchange);
    void answered(const std::shared_ptr<Exchange>& exchange);
    void release(const std::shared_ptr<Exchange>& exchange, bool keep);
    enum class Delivery { now, fromEventLoop };
    void finish(const std::shared_ptr<Exchange>& exchange, HttpResponse response,
                Delivery delivery = Delivery::fromEventLoop);
    QAbstractSocket* takeIdle(const QString& origin);
    void keepIdle(const QString& origin, QAbstractSocket* socket);

    QHash<QString, QList<IdleSocket>> idle;  // open connections by scheme, host and port
};

}  // namespace tevu
