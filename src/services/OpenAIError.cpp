#include "OpenAIError.h"

namespace tevu {

QString OpenAIError::localizedDescription() const
{
    switch (errorKind) {
    case Kind::noData:
        return QStringLiteral("No data received from server.");
    case Kind::invalidResponse:
        return QStringLiteral("Invalid response from OpenAI.");
    case Kind::noCredits:
        return QStringLiteral("No credits remaining. Please purchase more credits.");
    case Kind::notAuthenticated:
        return QStringLiteral("Please sign in to continue.");
    case Kind::noAudioDetected:
        return QStringLiteral("No audio captured. Hold fn key and speak into the microphone.");
    case Kind::apiError:
    case Kind::transport:
    case Kind::jsonReader:
        return detail;
    }
    return detail;
}

}  // namespace tevu
