#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

enum class SpeechAuthorization { NotDetermined, Denied, Restricted, Authorized };

struct SpeechRecognitionResult {
    QString formattedString;  // the best transcription so far
    bool isFinal = false;
};

struct SpeechRecognitionError {
    int code = 0;
    QString localizedDescription;
};

// Live audio for one recognition: appended while it is recorded, then ended once.
class SpeechAudioRequest {
public:
    virtual ~SpeechAudioRequest() = default;
    // Mono float samples; may be called from any thread, one call at a time.
    virtual void append(const float* samples, int frames, double sampleRate) = 0;
    virtual void endAudio() = 0;
};

class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;
    // No result handler call is running or follows once this returns.
    virtual void cancel() = 0;
};

// The on-device speech recogniser: live partial results of what is being said, and recordings transcribed on
// the machine when the hosted transcription cannot.
class SpeechRecognizer {
public:
    using ResultHandler = std::function<void(const std::optional<SpeechRecognitionResult>& result,
                                             const std::optional<SpeechRecognitionError>& error)>;
    enum class TaskHint { unspecified, dictation };
    struct RequestOptions {
        bool reportsPartialResults = true;
        bool addsPunctuation = true;
        TaskHint taskHint = TaskHint::unspecified;
        bool requiresOnDeviceRecognition = false;
        // Words the recogniser should expect (names, terms); a recogniser without biasing ignores them.
        QStringList contextualStrings;
    };

    virtual ~SpeechRecognizer() = default;

    // Whether a recogniser for the locale ("en-US") exists here.
    virtual bool supportsLocale(const QString& localeIdentifier) = 0;
    // Whether that recogniser can recognise now (its model is there and loads).
    virtual bool isAvailable(const QString& localeIdentifier) = 0;
    virtual SpeechAuthorization authorizationStatus() = 0;
    // The answer may arrive on any thread.
    virtual void requestAuthorization(std::function<void(SpeechAuthorization)> completion) = 0;
    virtual std::shared_ptr<SpeechAudioRequest> makeAudioRequest(const RequestOptions& options) = 0;
    // Results and errors arrive on the recogniser's own thread. None when recognition cannot start.
    virtual std::shared_ptr<SpeechRecognitionTask> startTask(const QString& localeIdentifier,
                                                             std::shared_ptr<SpeechAudioRequest> request,
                                                             ResultHandler handler) = 0;
    // Recognises a recorded audio file: results (the final one last) or one error arrive on the recogniser's
    // own thread. None when recognition cannot start.
    virtual std::shared_ptr<SpeechRecognitionTask> recognizeFile(const QString& localeIdentifier, const QString& path,
                                                                 const RequestOptions& options, ResultHandler handler) = 0;
    // Called on the recogniser's thread whenever it becomes available or unavailable.
    virtual void setAvailabilityHandler(std::function<void(bool available)> handler) = 0;
};

}  // namespace tevu
