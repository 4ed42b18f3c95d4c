/*
 * Recognises US English speech on the device with pocketsphinx, either from audio pushed in live
 * or from a sound file. A shared engine holds the model paths, a pool of idle decoders and weak
 * references to running recognitions. Each recognition's state is shared by the task handle, the
 * live request and a detached worker thread. makeAudioRequest creates the state, startTask
 * attaches the handler and starts the thread, and append and endAudio feed a queue that the thread
 * drains. Results reach the handler only through deliver, which stops after the final result, an
 * error or a cancel.
 */
#include "PocketSphinxRecognizer.h"

#include "core/Log.h"

#include <QFileInfo>

#include <pocketsphinx.h>
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tevu {

namespace {
// The rate in hertz the acoustic model expects; all audio is converted to it before it reaches a
// decoder.
constexpr double modelRate = 16000.0;
// How much new audio the live decoder hears between two looks at its current guess (a quarter second).
constexpr qint64 partialResultSpacing = 4000;
// File audio goes to the decoder in slices of this many samples, half a second at 16 kHz; a
// partial result is looked for after each slice.
constexpr int fileChunkFrames = 8000;

bool isUSEnglish(const QString& locale)
{
    // Both the dash and the underscore spellings are accepted; every other English variant is
    // refused.
    return locale == u"en-US" || locale == u"en_US";
}

// Mono float audio at any rate to the model's 16 kHz 16-bit samples.
std::vector<int16> toModelSamples(const float* samples, qint64 frames, double rate)
{
    std::vector<float> resampled;
    // Resampling happens only when the rate differs; a zero or negative rate, or no frames, leaves
    // the samples at their given rate.
    if (rate != modelRate && rate > 0 && frames > 0) {
        const double ratio = modelRate / rate;
        // The output is sized from the ratio plus a small margin for rounding: 44100 frames at
        // 44100 Hz give a ratio of about 0.3628, so 16000 plus 16 slots.
        resampled.resize(size_t(std::ceil(double(frames) * ratio)) + 16);
        SRC_DATA data{};
        data.data_in = samples;
        data.input_frames = long(frames);
        data.data_out = resampled.data();
        data.output_frames = long(resampled.size());
        data.src_ratio = ratio;
        // A libsamplerate failure gives an empty vector, which append does not queue and a file
        // decodes as no audio.
        if (src_simple(&data, SRC_SINC_FASTEST, 1) != 0)
            return {};
        // Only the frames actually generated are kept.
        resampled.resize(size_t(data.output_frames_gen));
        samples = resampled.data();
        frames = qint64(resampled.size());
    }
    std::vector<int16> out(size_t(std::max<qint64>(frames, 0)));
    for (qint64 i = 0; i < frames; ++i)
        out[size_t(i)] = int16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}
}  // namespace

// ---- the engine: model files, kept decoders, running recognitions ----------------------------------------

struct RecognitionState;

// Held by the recogniser and by each worker thread through shared_ptr, so it outlives the
// recogniser while a thread still runs; the mutex guards the pool, both flags and the list of
// recognitions.
struct PocketSphinxRecognizer::Engine {
    Options options;
    std::mutex mutex;
    std::vector<ps_decoder_t*> idle;
    // Set when any decoder fails to load; isAvailable answers false from then on.
    bool loadFailed = false;
    // Keeps the missing-model message to a single log line however often the model is checked.
    bool reportedMissing = false;
    // Weak, so a finished recognition is freed when its last owner drops it; expired entries are
    // pruned in runRecognition.
    std::vector<std::weak_ptr<RecognitionState>> recognitions;

    explicit Engine(Options options) : options(std::move(options)) {}
    // Runs only after the last worker thread drops its reference, which is after that thread
    // released its decoder into the pool.
    ~Engine()
    {
        for (ps_decoder_t* decoder : idle)
            ps_free(decoder);
    }

    QString acousticModel() const { return options.modelFolder + QStringLiteral("/en-us"); }
    QString languageModel() const { return options.modelFolder + QStringLiteral("/en-us.lm.bin"); }
    QString dictionary() const { return options.modelFolder + QStringLiteral("/cmudict-en-us.dict"); }

    // The file checks run outside the lock; a grammar file, when set, stands in for the language
    // model. Called on every supportsLocale.
    bool modelPresent()
    {
        const bool present = QFileInfo(acousticModel()).isDir() && QFileInfo::exists(dictionary())
            && QFileInfo::exists(options.grammarFile.isEmpty() ? languageModel() : options.grammarFile);
        std::lock_guard lock(mutex);
        if (!present && !reportedMissing) {
            reportedMissing = true;
            log(QStringLiteral("🎙️ No English speech model for on-device recognition in ") + options.modelFolder
                + QStringLiteral(" (Debian package pocketsphinx-en-us)"));
        }
        return present;
    }

    // A decoder for one recognition: a kept one, or a new one (loading takes a second or two).
    ps_decoder_t* acquire()
    {
        {
            // The lock covers only taking from the pool; loading runs unlocked, so two
            // recognitions may each load a decoder at once, and both return to the pool
            // afterwards.
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                ps_decoder_t* decoder = idle.back();
                idle.pop_back();
                return decoder;
            }
        }
        const QByteArray hmm = QFile::encodeName(acousticModel());
        const QByteArray dict = QFile::encodeName(dictionary());
        const QByteArray model = QFile::encodeName(options.grammarFile.isEmpty() ? languageModel() : options.grammarFile);
        // The grammar file and the language model are mutually exclusive, chosen by whether a
        // grammar is set.
        const char* modelOption = options.grammarFile.isEmpty() ? "-lm" : "-jsgf";
        // "-logfn /dev/null" keeps pocketsphinx's own log output off the console.
        cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), modelOption, model.constData(),
                                       "-dict", dict.constData(), "-logfn", "/dev/null", nullptr);
        ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
        if (config)
            cmd_ln_free_r(config);  // the decoder holds its own reference
        // A failed load marks the engine and returns null, which the worker reports as modelError.
        if (!decoder) {
            std::lock_guard lock(mutex);
            loadFailed = true;
        }
        return decoder;
    }

    // A null decoder is ignored; a decoder goes back into the pool for the next recognition to
    // reuse.
    void release(ps_decoder_t* decoder)
    {
        if (!decoder)
            return;
        std::lock_guard lock(mutex);
        idle.push_back(decoder);
    }
};

// ---- one recognition ----------------------------------------------------------------------------------

// Shared by the task handle, the live audio request and the worker thread.
struct RecognitionState {
    SpeechRecognizer::ResultHandler handler;
    SpeechRecognizer::RequestOptions options;

    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<std::vector<int16>> chunks;
    // Set by endAudio; afterwards append drops new chunks, and the worker finishes once the queue
    // is empty.
    bool ended = false;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> workerDone{false};  // nothing reads the queue any more

    std::mutex handlerMutex;  // held while the handler runs, so that cancel can wait for it
    // Lets cancel tell whether it is called on the worker thread, from inside the handler, where
    // waiting on handlerMutex would deadlock.
    std::atomic<std::thread::id> worker{};
    bool finished = false;    // the final result or an error was delivered

    void deliver(const std::optional<SpeechRecognitionResult>& result, const std::optional<SpeechRecognitionError>& error)
    {
        // The flags are checked under the same lock cancel waits on, so once cancel returns no new
        // handler call starts.
        std::lock_guard lock(handlerMutex);
        if (cancelled || finished)
            return;
        // An error or a final result closes the recognition; every later delivery is ignored.
        if (error || (result && result->isFinal))
            finished = true;
        if (handler)
            handler(result, error);
    }

    void cancel()
    {
        // The flag is set first and the notify is sent under queueMutex, so a worker between its
        // predicate check and its sleep cannot miss the wake.
        cancelled = true;
        {
            std::lock_guard lock(queueMutex);
            queueChanged.notify_all();
        }
        // From inside the handler the flag is enough; from elsewhere, wait for a call in progress to end.
        if (worker.load() != std::this_thread::get_id())
            std::lock_guard wait(handlerMutex);
    }
};

namespace {
class LiveRequest final : public SpeechAudioRequest {
public:
    explicit LiveRequest(std::shared_ptr<RecognitionState> state) : state(std::move(state)) {}

    void append(const float* samples, int frames, double sampleRate) override
    {
        // After a cancel, or once the worker has stopped reading, audio is dropped before any
        // conversion.
        if (state->cancelled || state->workerDone)
            return;
        std::vector<int16> chunk = toModelSamples(samples, frames, sampleRate);
        std::lock_guard lock(state->queueMutex);
        // Checked under the lock: chunks after endAudio are ignored, and a chunk that converted to
        // nothing is never queued.
        if (state->ended || chunk.empty())
            return;
        state->chunks.push_back(std::move(chunk));
        state->queueChanged.notify_all();
    }

    // May be called more than once; the worker ends only after every queued chunk has been
    // decoded.
    void endAudio() override
    {
        std::lock_guard lock(state->queueMutex);
        state->ended = true;
        state->queueChanged.notify_all();
    }

    std::shared_ptr<RecognitionState> state;
};

class RecognitionTask final : public SpeechRecognitionTask {
public:
    explicit RecognitionTask(std::shared_ptr<RecognitionState> state) : state(std::move(state)) {}
    void cancel() override { state->cancel(); }

private:
    std::shared_ptr<RecognitionState> state;
};

// The decoder's current best guess with runs of whitespace collapsed; no guess gives an empty
// string. The score is not used.
QString hypothesis(ps_decoder_t* decoder)
{
    int32 score = 0;
    const char* text = ps_get_hyp(decoder, &score);
    return text ? QString::fromUtf8(text).simplified() : QString();
}

const QString modelMessage = QStringLiteral("The speech recognition model could not be loaded.");

// Runs `work` with a decoder on a thread of its own, listed by the engine so that it can be cancelled.
void runRecognition(const std::shared_ptr<PocketSphinxRecognizer::Engine>& engine,
                    const std::shared_ptr<RecognitionState>& state,
                    std::function<void(ps_decoder_t*)> work)
{
    {
        // Expired entries are pruned whenever one is added, so the list grows only with
        // recognitions still alive.
        std::lock_guard lock(engine->mutex);
        std::erase_if(engine->recognitions, [](const auto& weak) { return weak.expired(); });
        engine->recognitions.push_back(state);
    }
    // The detached thread holds the engine and the state by shared_ptr, so both live until it
    // ends, even past the recogniser's destructor.
    std::thread([engine, state, work = std::move(work)] {
        state->worker = std::this_thread::get_id();
        // A recognition cancelled before its thread starts skips loading entirely and delivers
        // nothing.
        ps_decoder_t* decoder = state->cancelled ? nullptr : engine->acquire();
        if (!decoder && !state->cancelled)
            state->deliver(std::nullopt, SpeechRecognitionError{PocketSphinxRecognizer::modelError, modelMessage});
        if (decoder) {
            work(decoder);
            engine->release(decoder);
        }
        // workerDone is set before clearing, so append stops queuing; clearing frees any audio the
        // work never consumed.
        state->workerDone = true;
        std::lock_guard lock(state->queueMutex);
        state->chunks.clear();
    }).detach();
}

void decodeLive(ps_decoder_t* decoder, RecognitionState& state)
{
    ps_start_utt(decoder);
    QString last;
    qint64 sinceLastLook = 0;
    for (;;) {
        std::vector<int16> chunk;
        bool ended = false;
        {
            std::unique_lock lock(state.queueMutex);
            // Wakes for a cancel, a new chunk or the end of the audio.
            state.queueChanged.wait(lock, [&] { return state.cancelled || !state.chunks.empty() || state.ended; });
            if (state.cancelled)
                break;
            // Chunks still queued are decoded before the end is honoured; only an empty queue with
            // ended set finishes.
            if (!state.chunks.empty()) {
                chunk = std::move(state.chunks.front());
                state.chunks.pop_front();
            } else {
                ended = true;
            }
        }
        if (ended) {
            ps_end_utt(decoder);
            state.deliver(SpeechRecognitionResult{hypothesis(decoder), true}, std::nullopt);
            return;
        }
        ps_process_raw(decoder, chunk.data(), chunk.size(), FALSE, FALSE);
        sinceLastLook += qint64(chunk.size());
        // The guess is looked at once at least 4000 samples have arrived since the last look:
        // chunks of 1600 samples trigger a look on every third chunk (4800). Only non-empty text
        // that differs from the last report is delivered.
        if (state.options.reportsPartialResults && sinceLastLook >= partialResultSpacing) {
            sinceLastLook = 0;
            const QString text = hypothesis(decoder);
            if (!text.isEmpty() && text != last) {
                last = text;
                state.deliver(SpeechRecognitionResult{text, false}, std::nullopt);
            }
        }
    }
    // Reached only on cancel: the utterance is closed without a final result, so the decoder
    // returns to the pool with none open.
    ps_end_utt(decoder);
}

// The first channel of a sound file at the model's rate, or why it cannot be read.
std::optional<std::vector<int16>> readAudioFile(const QString& path, QString* why)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        *why = QString::fromUtf8(sf_strerror(nullptr));
        return std::nullopt;
    }
    // Room for every frame of every channel; a zero channel count still sizes as one.
    std::vector<float> interleaved(size_t(std::max<sf_count_t>(info.frames, 0)) * size_t(std::max(info.channels, 1)));
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // Only the frames actually read are used, which may be fewer than the header states; the first
    // channel is taken by stepping through the interleaved frames.
    std::vector<float> mono(size_t(std::max<sf_count_t>(got, 0)));
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = interleaved[i * size_t(info.channels)];
    return toModelSamples(mono.data(), qint64(mono.size()), double(info.samplerate));
}

void decodeFile(ps_decoder_t* decoder, RecognitionState& state, const std::vector<int16>& samples)
{
    ps_start_utt(decoder);
    QString last;
    // Cancellation is checked between slices; the last slice is shorter: 20000 samples go in as
    // 8000, 8000 and 4000.
    for (size_t at = 0; at < samples.size() && !state.cancelled; at += fileChunkFrames) {
        const size_t count = std::min<size_t>(fileChunkFrames, samples.size() - at);
        ps_process_raw(decoder, samples.data() + at, count, FALSE, FALSE);
        if (state.options.reportsPartialResults) {
            const QString text = hypothesis(decoder);
            if (!text.isEmpty() && text != last) {
                last = text;
                state.deliver(SpeechRecognitionResult{text, false}, std::nullopt);
            }
        }
    }
    ps_end_utt(decoder);
    // A cancelled file gets no final result.
    if (!state.cancelled)
        state.deliver(SpeechRecognitionResult{hypothesis(decoder), true}, std::nullopt);
}
}  // namespace

// ---- the recogniser ---------------------------------------------------------------------------------------

PocketSphinxRecognizer::PocketSphinxRecognizer() : PocketSphinxRecognizer(Options{}) {}

PocketSphinxRecognizer::PocketSphinxRecognizer(Options options) : engine(std::make_shared<Engine>(std::move(options))) {}

// The list is copied under the engine's lock and cancelled outside it, so waiting for a running
// handler never happens while that lock is held.
PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    std::vector<std::weak_ptr<RecognitionState>> running;
    {
        std::lock_guard lock(engine->mutex);
        running = engine->recognitions;
    }
    for (const auto& weak : running) {
        if (auto state = weak.lock())
            state->cancel();
    }
    // A decoder that is still loading cannot be interrupted, and loading takes a second or two (far more on
    // a busy machine): its thread is not waited for, so that tevu quits at once. It holds the engine and its
    // recognition itself, and once cancelled it calls no handler.
}

bool PocketSphinxRecognizer::supportsLocale(const QString& localeIdentifier)
{
    // The model check reads the file system on every call.
    return isUSEnglish(localeIdentifier) && engine->modelPresent();
}

bool PocketSphinxRecognizer::isAvailable(const QString& localeIdentifier)
{
    if (!supportsLocale(localeIdentifier))
        return false;
    // loadFailed turns true only after a load attempt, so a model never yet loaded counts as
    // available.
    std::lock_guard lock(engine->mutex);
    return !engine->loadFailed;
}

// Linux asks no per-application permission for speech recognition.
SpeechAuthorization PocketSphinxRecognizer::authorizationStatus()
{
    return SpeechAuthorization::Authorized;
}

void PocketSphinxRecognizer::requestAuthorization(std::function<void(SpeechAuthorization)> completion)
{
    // The completion runs at once, before this call returns.
    if (completion)
        completion(SpeechAuthorization::Authorized);
}

std::shared_ptr<SpeechAudioRequest> PocketSphinxRecognizer::makeAudioRequest(const RequestOptions& options)
{
    // No thread yet: audio appended before startTask is queued and decoded once the task starts.
    auto state = std::make_shared<RecognitionState>();
    state->options = options;
    return std::make_shared<LiveRequest>(std::move(state));
}

std::shared_ptr<SpeechRecognitionTask> PocketSphinxRecognizer::startTask(const QString& localeIdentifier,
                                                                         std::shared_ptr<SpeechAudioRequest> request,
                                                                         ResultHandler handler)
{
    // Only requests made by this recogniser are accepted; any other request, an unsupported locale
    // or a missing model gives a null task.
    auto* live = dynamic_cast<LiveRequest*>(request.get());
    if (!live || !supportsLocale(localeIdentifier))
        return nullptr;
    std::shared_ptr<RecognitionState> state = live->state;
    // The handler is set before the thread starts, so the first delivery always finds it.
    state->handler = std::move(handler);
    runRecognition(engine, state, [state](ps_decoder_t* decoder) { decodeLive(decoder, *state); });
    return std::make_shared<RecognitionTask>(state);
}

std::shared_ptr<SpeechRecognitionTask> PocketSphinxRecognizer::recognizeFile(const QString& localeIdentifier,
                                                                             const QString& path,
                                                                             const RequestOptions& options,
                                                                             ResultHandler handler)
{
    if (!supportsLocale(localeIdentifier))
        return nullptr;
    // A file recognition has no live request: its state's queue stays empty and unused.
    auto state = std::make_shared<RecognitionState>();
    state->options = options;
    state->handler = std::move(handler);
    // The file is read on the recognition's thread; a file that cannot be read ends it with an error.
    runRecognition(engine, state, [state, path](ps_decoder_t* decoder) {
        QString why;
        const std::optional<std::vector<int16>> samples = readAudioFile(path, &why);
        // An unreadable file ends the recognition with audioFileError, naming the file and
        // libsndfile's reason.
        if (!samples) {
            state->deliver(std::nullopt,
                           SpeechRecognitionError{audioFileError, QStringLiteral("The audio file “%1” could not be read (%2).")
                                                                      .arg(QFileInfo(path).fileName(), why)});
            return;
        }
        decodeFile(decoder, *state, *samples);
    });
    return std::make_shared<RecognitionTask>(state);
}

// The model does not come and go while tevu runs: there is nothing to report.
void PocketSphinxRecognizer::setAvailabilityHandler(std::function<void(bool)>) {}

}  // namespace tevu
