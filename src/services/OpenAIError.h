#pragma once

#include "core/Error.h"

class QNetworkReply;
struct QJsonParseError;

namespace tevu {

struct HttpResponse;

// The request layer's own errors, each with the text the user sees. The domain is "OpenAIError"; the codes
// follow the order of the cases.
namespace OpenAIError {
extern const QString domain;
enum Code : qint64 {
    apiErrorCode = 0,
    noDataCode = 1,
    invalidResponseCode = 2,
    noCreditsCode = 3,
    notAuthenticatedCode = 4,
    noAudioDetectedCode = 5,
};
Error apiError(const QString& message);  // the message is the text shown
Error noData();                          // "No data received from server."
Error invalidResponse();                 // "Invalid response from OpenAI."
Error noCredits();                       // "No credits remaining. Please purchase more credits."
Error notAuthenticated();                // "Please sign in to continue."
Error noAudioDetected();                 // "No audio captured. Hold Right Ctrl and speak into the microphone."
}  // namespace OpenAIError

// A request that failed on the way (no connection, cut, timed out), in the words the user reads. The domain
// is "Network"; the codes are those of the usual URL-loading errors (-1001 timed out, -1004 cannot connect,
// -1005 connection lost, ...).
namespace NetworkError {
extern const QString domain;
constexpr qint64 timedOutCode = -1001;
Error timedOut();        // "The request timed out."
Error connectionLost();  // "The network connection was lost."
Error fromReply(const QNetworkReply* reply);
// A one-shot request of the HTTP client that got no answer.
Error fromResponse(const HttpResponse& response);
}  // namespace NetworkError

// A body that should have been JSON and is not. The domain is "JSONReader".
Error jsonReaderError(const QJsonParseError& error);

}  // namespace tevu
