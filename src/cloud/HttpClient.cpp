#include "HttpClient.h"

#include "core/Environment.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace tevu {

namespace {
// Qt reports HTTP error statuses as errors too (as content, protocol and server errors); those are answers.
// What counts as no answer: the connection failing (also in the middle of the body), a proxy failing, or
// an answer that is not HTTP.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return (code > 0 && code < 200) || error == QNetworkReply::ProtocolFailure
        || error == QNetworkReply::ProtocolUnknownError;
}
}  // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent), network(new QNetworkAccessManager(this)) {}

HttpClient::~HttpClient() = default;

void HttpClient::send(const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body,
                      Duration timeout, QObject* context, Done done)
{
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = network->sendCustomRequest(request, method, body);

    struct State {
        bool timedOut = false;
        bool tooLarge = false;
        TimerHandle timer;
    };
    auto state = std::make_shared<State>();
    state->timer = env().scheduler->after(timeout, reply, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, state](qint64 received, qint64) {
        if (received > maxBodyBytes && !state->tooLarge) {
            state->tooLarge = true;
            reply->abort();
        }
    });
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    connect(reply, &QNetworkReply::finished, this, [reply, state, guard, hasContext, done = std::move(done)] {
        state->timer.cancel();
        reply->deleteLater();
        if (hasContext && guard.isNull())
            return;
        HttpResponse response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (state->timedOut) {
            response.failure = HttpResponse::Failure::timeout;
            response.transportError = QStringLiteral("no answer in time");
        } else if (state->tooLarge) {
            response.failure = HttpResponse::Failure::transport;
            response.transportError = QStringLiteral("the answer is too large");
        } else if (!status.isValid() || isTransportError(reply->error())) {
            // No answer at all, or one cut off in the middle: nothing of it can be trusted.
            response.failure = HttpResponse::Failure::transport;
            response.transportError = reply->errorString();
        } else {
            response.status = status.toInt();
            response.body = reply->readAll();
        }
        done(response);
    });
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
