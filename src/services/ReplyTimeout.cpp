#include "ReplyTimeout.h"

#include "core/Environment.h"

#include <QNetworkReply>

namespace tevu {

namespace {
constexpr char timedOutProperty[] = "tevuTimedOut";
}

void ReplyTimeout::attach(QNetworkReply* reply, Duration limit)
{
    new ReplyTimeout(reply, limit);  // a child of the reply: goes with it
}

ReplyTimeout::ReplyTimeout(QNetworkReply* reply, Duration limit) : QObject(reply), reply(reply), limit(limit)
{
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyTimeout::noteActivity);
    connect(reply, &QNetworkReply::readyRead, this, &ReplyTimeout::noteActivity);
    connect(reply, &QNetworkReply::uploadProgress, this, &ReplyTimeout::noteActivity);
    connect(reply, &QNetworkReply::finished, this, [this] { timer.cancel(); });
    noteActivity();
    // One timer for the whole request: it looks at the last activity when it fires instead of being
    // restarted for every block.
    timer = env().scheduler->after(limit, this, [this] { check(); });
}

void ReplyTimeout::noteActivity()
{
    lastActivity = env().scheduler->now();
}

void ReplyTimeout::check()
{
    if (!reply->isRunning())
        return;
    const Duration idle = env().scheduler->now() - lastActivity;
    if (idle < limit) {
        timer = env().scheduler->after(limit - idle, this, [this] { check(); });
        return;
    }
    reply->setProperty(timedOutProperty, true);
    reply->abort();
}

bool ReplyTimeout::hasTimedOut(const QNetworkReply* reply)
{
    return reply->property(timedOutProperty).toBool();
}

bool ReplyTimeout::answered(const QNetworkReply* reply)
{
    if (hasTimedOut(reply) || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    // The network stack's errors for an HTTP error status are its "content" (4xx) and "server" (5xx)
    // kinds; every other kind means the transfer itself failed.
    const QNetworkReply::NetworkError error = reply->error();
    return error == QNetworkReply::NoError
        || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}


}  // namespace tevu
