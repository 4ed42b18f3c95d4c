#include "FakeSpeechRecognizer.h"

namespace tevu {

struct FakeSpeechRecognizer::State {
    std::mutex mutex;
    QString locale = QStringLiteral("en-US");
    SpeechAuthorization authorization = SpeechAuthorization::Authorized;
    std::function<void(bool)> availability;
    ResultHandler handler;  // of the running task
    int started = 0;
    bool cancelled = false;
    bool ended = false;
    qint64 frames = 0;
    int appends = 0;
};

namespace {
class FakeRequest final : public SpeechAudioRequest {
public:
    explicit FakeRequest(std::shared_ptr<FakeSpeechRecognizer::State> state) : state(std::move(state)) {}
    void append(const float*, int frames, double) override
    {
        std::lock_guard lock(state->mutex);
        state->frames += frames;
        ++state->appends;
    }
    void endAudio() override
    {
        std::lock_guard lock(state->mutex);
        state->ended = true;
    }

private:
    std::shared_ptr<FakeSpeechRecognizer::State> state;
};

class FakeTask final : public SpeechRecognitionTask {
public:
    explicit FakeTask(std::shared_ptr<FakeSpeechRecognizer::State> state) : state(std::move(state)) {}
    void cancel() override
    {
        std::lock_guard lock(state->mutex);
        state->cancelled = true;
        state->handler = nullptr;
    }

private:
    std::shared_ptr<FakeSpeechRecognizer::State> state;
};
}  // namespace

FakeSpeechRecognizer::FakeSpeechRecognizer() : state(std::make_shared<State>()) {}
FakeSpeechRecognizer::~FakeSpeechRecognizer() = default;

void FakeSpeechRecognizer::setSupportedLocale(const QString& localeIdentifier)
{
    std::lock_guard lock(state->mutex);
    state->locale = localeIdentifier;
}

void FakeSpeechRecognizer::setAuthorization(SpeechAuthorization status)
{
    std::lock_guard lock(state->mutex);
    state->authorization = status;
}

void FakeSpeechRecognizer::sendResult(const QString& text, bool isFinal)
{
    ResultHandler handler;
    {
        std::lock_guard lock(state->mutex);
        handler = state->handler;
        if (isFinal)
            state->handler = nullptr;
    }
    if (handler)
        handler(SpeechRecognitionResult{text, isFinal}, std::nullopt);
}

void FakeSpeechRecognizer::sendError(int code, const QString& description)
{
    ResultHandler handler;
    {
        std::lock_guard lock(state->mutex);
        handler = std::exchange(state->handler, nullptr);
    }
    if (handler)
        handler(std::nullopt, SpeechRecognitionError{code, description});
}

void FakeSpeechRecognizer::setAvailable(bool available)
{
    std::function<void(bool)> handler;
    {
        std::lock_guard lock(state->mutex);
        handler = state->availability;
    }
    if (handler)
        handler(available);
}

int FakeSpeechRecognizer::tasksStarted() const
{
    std::lock_guard lock(state->mutex);
    return state->started;
}

bool FakeSpeechRecognizer::lastTaskCancelled() const
{
    std::lock_guard lock(state->mutex);
    return state->cancelled;
}

bool FakeSpeechRecognizer::audioEnded() const
{
    std::lock_guard lock(state->mutex);
    return state->ended;
}

qint64 FakeSpeechRecognizer::framesHeard() const
{
    std::lock_guard lock(state->mutex);
    return state->frames;
}

int FakeSpeechRecognizer::appendCalls() const
{
    std::lock_guard lock(state->mutex);
    return state->appends;
}

bool FakeSpeechRecognizer::supportsLocale(const QString& localeIdentifier)
{
    std::lock_guard lock(state->mutex);
    return !state->locale.isEmpty() && state->locale == localeIdentifier;
}

SpeechAuthorization FakeSpeechRecognizer::authorizationStatus()
{
    std::lock_guard lock(state->mutex);
    return state->authorization;
}

void FakeSpeechRecognizer::requestAuthorization(std::function<void(SpeechAuthorization)> completion)
{
    if (completion)
        completion(authorizationStatus());
}

std::shared_ptr<SpeechAudioRequest> FakeSpeechRecognizer::makeAudioRequest(const RequestOptions&)
{
    std::lock_guard lock(state->mutex);
    state->frames = 0;
    state->appends = 0;
    state->ended = false;
    return std::make_shared<FakeRequest>(state);
}

std::shared_ptr<SpeechRecognitionTask> FakeSpeechRecognizer::startTask(const QString&,
                                                                       std::shared_ptr<SpeechAudioRequest>,
                                                                       ResultHandler handler)
{
    std::lock_guard lock(state->mutex);
    ++state->started;
    state->cancelled = false;
    state->handler = std::move(handler);
    return std::make_shared<FakeTask>(state);
}

void FakeSpeechRecognizer::setAvailabilityHandler(std::function<void(bool)> handler)
{
    std::lock_guard lock(state->mutex);
    state->availability = std::move(handler);
}

}  // namespace tevu
