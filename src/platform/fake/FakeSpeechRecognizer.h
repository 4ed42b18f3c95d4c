#pragma once

#include "platform/SpeechRecognizer.h"

#include <mutex>

namespace tevu {

// A recogniser whose results a test scripts. It records the audio it is given; results, errors and
// availability changes are sent by the test on its own thread (the recogniser's thread).
class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    FakeSpeechRecognizer();
    ~FakeSpeechRecognizer() override;

    // --- the script ---
    void setSupportedLocale(const QString& localeIdentifier);  // empty: supports none
    void setAuthorization(SpeechAuthorization status);
    // While held, requestAuthorization keeps its completion (the system's question is still open) until
    // answerAuthorization gives the user's answer, which also becomes the status.
    void holdAuthorizationRequests(bool hold);
    void answerAuthorization(SpeechAuthorization status);
    // To the latest task, or to the task started `task`-th (from 0) when one is given.
    void sendResult(const QString& text, bool isFinal, int task = -1);
    void sendError(int code, const QString& description, int task = -1);
    void setAvailable(bool available);
    // What isAvailable answers (a model that is missing or does not load).
    void setModelAvailable(bool available);

    // --- what the code under test did ---
    int tasksStarted() const;
    bool lastTaskCancelled() const;
    bool audioEnded() const;
    qint64 framesHeard() const;  // frames appended to the latest request
    int appendCalls() const;
    // The latest file recognition asked for.
    QString lastFilePath() const;
    RequestOptions lastFileOptions() const;
    QString lastFileLocale() const;

    // --- SpeechRecognizer ---
    bool supportsLocale(const QString& localeIdentifier) override;
    bool isAvailable(const QString& localeIdentifier) override;
    SpeechAuthorization authorizationStatus() override;
    void requestAuthorization(std::function<void(SpeechAuthorization)> completion) override;
    std::shared_ptr<SpeechAudioRequest> makeAudioRequest(const RequestOptions& options) override;
    std::shared_ptr<SpeechRecognitionTask> startTask(const QString& localeIdentifier,
                                                     std::shared_ptr<SpeechAudioRequest> request,
                                                     ResultHandler handler) override;
    std::shared_ptr<SpeechRecognitionTask> recognizeFile(const QString& localeIdentifier, const QString& path,
                                                         const RequestOptions& options, ResultHandler handler) override;
    void setAvailabilityHandler(std::function<void(bool)> handler) override;

    struct State;  // shared with the requests and tasks it hands out

private:
    std::shared_ptr<State> state;
};

}  // namespace tevu
