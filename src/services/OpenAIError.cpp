/*
 * Builds the Error values the request layer reports, each pairing a domain, a code and the
 * sentence shown to the user. The network helpers turn a failed reply or a one-shot response
 * without an answer into one of these, so every failure reaches the user in the same form.
 */
#include "OpenAIError.h"

#include "cloud/HttpClient.h"
#include "core/DictationKey.h"
#include "services/ReplyTimeout.h"

#include <QJsonParseError>
#include <QNetworkReply>

namespace tevu {

const QString OpenAIError::domain = QStringLiteral("OpenAIError");

Error OpenAIError::apiError(const QString& message)
{
    return {domain, apiErrorCode, message};
}

Error OpenAIError::noData()
{
    return {domain, noDataCode, QStringLiteral("No data received from server.")};
}

Error OpenAIError::invalidResponse()
{
    return {domain, invalidResponseCode, QStringLiteral("Invalid response from OpenAI.")};
}

Error OpenAIError::noCredits()
{
    return {domain, noCreditsCode, QStringLiteral("No credits remaining. Please purchase more credits.")};
}

Error OpenAIError::notAuthenticated()
{
    return {domain, notAuthenticatedCode, QStringLiteral("Please sign in to continue.")};
}

Error OpenAIError::noAudioDetected()
{
    // The Fn key is played by the dictation key here: the text names it.
    return {domain, noAudioDetectedCode,
            QStringLiteral("No audio captured. Hold %1 and speak into the microphone.").arg(dictationkey::currentName())};
}

const QString NetworkError::domain = QStringLiteral("Network");

Error NetworkError::timedOut()
{
    return {domain, timedOutCode, QStringLiteral("The request timed out.")};
}

Error NetworkError::connectionLost()
{
    return {domain, -1005, QStringLiteral("The network connection was lost.")};
}

Error NetworkError::fromReply(const QNetworkReply* reply)
{
    // Checked before the reply's own error, so a reply the timeout marked is reported as timed out
    // whatever error it ended with.
    if (ReplyTimeout::hasTimedOut(reply))
        return timedOut();
    // Each known failure maps to a fixed code and text; several ways a connection can drop share
    // connectionLost, and anything else keeps the reply's own errorString under code -1.
    switch (reply->error()) {
    case QNetworkReply::TimeoutError:
        return timedOut();
    case QNetworkReply::HostNotFoundError:
        return {domain, -1003, QStringLiteral("A server with the specified hostname could not be found.")};
    case QNetworkReply::ConnectionRefusedError:
        return {domain, -1004, QStringLiteral("Could not connect to the server.")};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return connectionLost();
    case QNetworkReply::SslHandshakeFailedError:
        return {domain, -1200, QStringLiteral("A TLS error caused the secure connection to fail.")};
    case QNetworkReply::OperationCanceledError:
        return {domain, -999, QStringLiteral("cancelled")};
    default:
        return {domain, -1, reply->errorString()};
    }
}

Error NetworkError::fromResponse(const HttpResponse& response)
{
    // Every failure other than a timeout is reported as unable to connect, with the transport's
    // error text in parentheses.
    if (response.failure == HttpResponse::Failure::timeout)
        return timedOut();
    return {domain, -1004, QStringLiteral("Could not connect to the server (%1).").arg(response.transportError)};
}

Error jsonReaderError(const QJsonParseError& error)
{
    // The code is the parse error's enum value, and the text names the error and the offset in the
    // input where reading stopped.
    return {QStringLiteral("JSONReader"), qint64(error.error),
            QStringLiteral("The data couldn't be read because it isn't in the correct format (%1 at offset %2).")
                .arg(error.errorString())
                .arg(error.offset)};
}

}  // namespace tevu
