/*
 * Scripts a speech recogniser for tests. All of its state lives in one State behind a mutex,
 * shared through shared_ptr with the audio requests and tasks it hands out, so those can still
 * record or cancel after the recogniser is gone. Every task, live or from a file, appends its
 * result handler to handlers, and its position there is the index that sendResult and sendError
 * address. A final result, an error or a cancel clears that slot, so the task hears nothing more.
 * Callbacks are taken out under the lock and called after it is released.
 */
#include "FakeSpeechRecognizer.h"

#include <vector>

#include <QList>

namespace tevu {

struct FakeSpeechRecognizer::State {
    std::mutex mutex;
    QString locale = QStringLiteral("en-US");
    SpeechAuthorization authorization = SpeechAuthorization::Authorized;
    std::function<void(bool)> availability;
    QList<ResultHandler> handlers;  // of every task started, in order; empty once finished or cancelled
    int started = 0;
    bool cancelled = false;
    bool ended = false;
    // frames, appends and ended describe only the latest audio request; makeAudioRequest resets
    // them.
    qint64 frames = 0;
    int appends = 0;
    bool modelAvailable = true;
    QString filePath;
    QString fileLocale;
    SpeechRecognizer::RequestOptions fileOptions;
    bool holdAuthorization = false;
    std::vector<std::function<void(SpeechAuthorization)>> pendingAuthorization;
};

namespace {
class FakeRequest final : public SpeechAudioRequest {
public:
    // Keeps only counts: the samples and the last argument are ignored, frames adds up and appends
    // counts calls in the shared State.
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
    FakeTask(std::shared_ptr<FakeSpeechRecognizer::State> state, int index) : state(std::move(state)), index(index) {}
    // Clears this task's handler slot so later results sent to it are dropped; handlers is only
    // appended to, so the index stays valid.
    void cancel() override
    {
        std::lock_guard lock(state->mutex);
        state->cancelled = true;
        state->handlers[index] = nullptr;
    }

private:
    std::shared_ptr<FakeSpeechRecognizer::State> state;
    int index;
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

namespace {
// The handler of the chosen task, taken away when this is its last call.
SpeechRecognizer::ResultHandler handlerOf(FakeSpeechRecognizer::State& state, int task, bool last)
{
    std::lock_guard lock(state.mutex);
    // A negative task means the latest: with three tasks started, -1 picks index 2; with none, the
    // index is -1 and nothing is returned.
    const qsizetype index = task < 0 ? state.handlers.size() - 1 : task;
    if (index < 0 || index >= state.handlers.size())
        return nullptr;
    // A last call takes the handler out, leaving nullptr, so anything sent to that task afterwards
    // finds nothing; an interim result copies it and leaves it in place.
    return last ? std::exchange(state.handlers[index], nullptr) : state.handlers[index];
}
}  // namespace

void FakeSpeechRecognizer::sendResult(const QString& text, bool isFinal, int task)
{
    if (auto handler = handlerOf(*state, task, isFinal))
        handler(SpeechRecognitionResult{text, isFinal}, std::nullopt);
}

void FakeSpeechRecognizer::sendError(int code, const QString& description, int task)
{
    // An error always ends the task.
    if (auto handler = handlerOf(*state, task, true))
        handler(std::nullopt, SpeechRecognitionError{code, description});
}

void FakeSpeechRecognizer::setAvailable(bool available)
{
    // Copied under the lock and called after it is released, so a handler that calls back into
    // this recogniser does not wait on a mutex it already holds.
    std::function<void(bool)> handler;
    {
        std::lock_guard lock(state->mutex);
        handler = state->availability;
    }
    if (handler)
        handler(available);
}

void FakeSpeechRecognizer::setModelAvailable(bool available)
{
    std::lock_guard lock(state->mutex);
    state->modelAvailable = available;
}

QString FakeSpeechRecognizer::lastFilePath() const
{
    std::lock_guard lock(state->mutex);
    return state->filePath;
}

SpeechRecognizer::RequestOptions FakeSpeechRecognizer::lastFileOptions() const
{
    std::lock_guard lock(state->mutex);
    return state->fileOptions;
}

QString FakeSpeechRecognizer::lastFileLocale() const
{
    std::lock_guard lock(state->mutex);
    return state->fileLocale;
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
    // An empty supported locale matches nothing, not even an empty identifier.
    return !state->locale.isEmpty() && state->locale == localeIdentifier;
}

bool FakeSpeechRecognizer::isAvailable(const QString& localeIdentifier)
{
    std::lock_guard lock(state->mutex);
    // Both the model switch and the supported locale must agree, so setModelAvailable(false) makes
    // every locale unavailable.
    return state->modelAvailable && state->locale == localeIdentifier;
}

SpeechAuthorization FakeSpeechRecognizer::authorizationStatus()
{
    std::lock_guard lock(state->mutex);
    return state->authorization;
}

void FakeSpeechRecognizer::requestAuthorization(std::function<void(SpeechAuthorization)> completion)
{
    {
        std::lock_guard lock(state->mutex);
        if (state->holdAuthorization) {
            state->pendingAuthorization.push_back(std::move(completion));
            return;
        }
    }
    if (completion)
        completion(authorizationStatus());
}

void FakeSpeechRecognizer::holdAuthorizationRequests(bool hold)
{
    std::lock_guard lock(state->mutex);
    state->holdAuthorization = hold;
}

void FakeSpeechRecognizer::answerAuthorization(SpeechAuthorization status)
{
    std::vector<std::function<void(SpeechAuthorization)>> pending;
    {
        std::lock_guard lock(state->mutex);
        state->authorization = status;
        // The swap empties the pending list under the lock, so requests made by the completions
        // below do not join the list being walked.
        pending.swap(state->pendingAuthorization);
    }
    for (const auto& completion : pending)
        if (completion)
            completion(status);
}

std::shared_ptr<SpeechAudioRequest> FakeSpeechRecognizer::makeAudioRequest(const RequestOptions&)
{
    std::lock_guard lock(state->mutex);
    // A new request resets the audio counters; an older request still appending adds to the same
    // ones.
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
    // Cleared at each start and set by any task's cancel, so it tells whether a cancel came after
    // the latest start.
    state->cancelled = false;
    state->handlers.append(std::move(handler));
    return std::make_shared<FakeTask>(state, int(state->handlers.size() - 1));
}

std::shared_ptr<SpeechRecognitionTask> FakeSpeechRecognizer::recognizeFile(const QString& localeIdentifier,
                                                                           const QString& path,
                                                                           const RequestOptions& options,
                                                                           ResultHandler handler)
{
    std::lock_guard lock(state->mutex);
    ++state->started;
    state->cancelled = false;
    state->filePath = path;
    state->fileLocale = localeIdentifier;
    // Records locale, path and options for the test and registers the handler as a live task does.
    state->fileOptions = options;
    state->handlers.append(std::move(handler));
    return std::make_shared<FakeTask>(state, int(state->handlers.size() - 1));
}

void FakeSpeechRecognizer::setAvailabilityHandler(std::function<void(bool)> handler)
{
    std::lock_guard lock(state->mutex);
    state->availability = std::move(handler);
}

}  // namespace tevu
