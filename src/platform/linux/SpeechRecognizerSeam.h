#pragma once

#include "platform/SpeechRecognizer.h"

namespace tevu {

// Stands in for the on-device recogniser until it arrives: it says so, supports no locale and hears nothing,
// so that takes run without live partial results. Linux asks no permission for speech, so authorisation is
// granted.
class SpeechRecognizerSeam final : public SpeechRecognizer {
public:
    bool supportsLocale(const QString& localeIdentifier) override;
    SpeechAuthorization authorizationStatus() override;
    void requestAuthorization(std::function<void(SpeechAuthorization)> completion) override;
    std::shared_ptr<SpeechAudioRequest> makeAudioRequest(const RequestOptions& options) override;
    std::shared_ptr<SpeechRecognitionTask> startTask(const QString& localeIdentifier,
                                                     std::shared_ptr<SpeechAudioRequest> request,
                                                     ResultHandler handler) override;
    void setAvailabilityHandler(std::function<void(bool)> handler) override;
};

}  // namespace tevu
