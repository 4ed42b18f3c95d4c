/*
 * Answers every speech request with nothing: no locale, no audio request, no task, while
 * authorisation is always granted.
 */
#include "SpeechRecognizerSeam.h"

#include "core/Log.h"

namespace tevu {

bool SpeechRecognizerSeam::supportsLocale(const QString&)
{
    // Logged on every call, and every locale is declined.
    logNotAvailableYet(QStringLiteral("SpeechRecognizer"));
    return false;
}

SpeechAuthorization SpeechRecognizerSeam::authorizationStatus()
{
    return SpeechAuthorization::Authorized;
}

void SpeechRecognizerSeam::requestAuthorization(std::function<void(SpeechAuthorization)> completion)
{
    if (completion)
        completion(SpeechAuthorization::Authorized);
}

std::shared_ptr<SpeechAudioRequest> SpeechRecognizerSeam::makeAudioRequest(const RequestOptions&)
{
    return nullptr;  // no request: the engine sends no audio anywhere
}

// Returns no task whatever the locale, request or handler, so the handler is never called.
std::shared_ptr<SpeechRecognitionTask> SpeechRecognizerSeam::startTask(const QString&, std::shared_ptr<SpeechAudioRequest>,
                                                                       ResultHandler)
{
    return nullptr;
}

// The handler is dropped, so availability is never reported.
void SpeechRecognizerSeam::setAvailabilityHandler(std::function<void(bool)>) {}

}  // namespace tevu
