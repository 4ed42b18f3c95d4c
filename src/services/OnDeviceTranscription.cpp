/*
 * Transcribes a recorded file with the machine's speech recogniser and hands the text, optionally
 * passed through the request's formatter, to the request's completion, logging how long each stage
 * took. transcribe creates one shared Run and threads it through three callbacks: the
 * authorization answer, the recogniser's result handler and the formatter's reply. The first two
 * are queued back onto the main thread through the scheduler and are skipped once a given context
 * object is destroyed. The Run is kept alive only by these captures, and its finished flag makes
 * anything the recogniser reports after completion do nothing.
 */
#include "OnDeviceTranscription.h"

#include "core/Log.h"
#include "core/Scheduler.h"
#include "platform/SpeechRecognizer.h"
#include "services/OpenAIError.h"

#include <sndfile.h>

#include <QFile>

#include <memory>

namespace tevu {

namespace {
// Carries over the recogniser's own code and description under the domain "SpeechRecognition", so
// the caller sees the recogniser's reason for the failure.
Error recognitionError(const SpeechRecognitionError& error)
{
    return Error{QStringLiteral("SpeechRecognition"), error.code, error.localizedDescription};
}

// Prints the raw count, which callers label "ms" and divide by 1000 for seconds, so Duration's
// count is taken to be milliseconds.
QString milliseconds(Duration elapsed)
{
    return QString::number(elapsed.count());
}

// The recording's length in seconds, or 0 when it cannot be opened.
double audioDuration(const QString& path)
{
    SF_INFO info{};
    // Only the header is needed: sf_open fills frames and samplerate and the file is closed at
    // once. For example, 48000 frames at 16000 Hz give 3.0 s; a zero sample rate gives 0 instead
    // of a division by zero.
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return 0.0;
    sf_close(file);
    return info.samplerate > 0 ? double(info.frames) / double(info.samplerate) : 0.0;
}

// One run: its times, and the task that must live until the recogniser is done.
struct Run {
    OnDeviceTranscription::Request request;
    Scheduler* scheduler = nullptr;
    // Taken when transcribe starts, so the logged total includes the wait for authorization.
    Duration fallbackStart{0};
    // Time from the authorization answer to the recogniser's start: locale checks, the file probe
    // and the options.
    Duration setup{0};
    Duration transcriptionStart{0};
    // Seconds of audio from audioDuration; 0 means unknown and turns off both the duration log and
    // the realtime figure.
    double duration = 0.0;
    std::shared_ptr<SpeechRecognitionTask> task;
    bool finished = false;

    Duration now() const { return scheduler->now(); }

    void complete(const std::optional<QString>& text, const std::optional<Error>& error)
    {
        // Set before the completion runs, so a recogniser result or error that arrives afterwards
        // is dropped by handle.
        finished = true;
        task.reset();  // the recogniser's handler holds this run: let both go
        if (request.completion)
            request.completion(text, error);
    }

    void fail(const QString& line, const Error& error)
    {
        log(line);
        complete(std::nullopt, error);
    }

    void finish(const QString& transcript, std::shared_ptr<Run> self)
    {
        // Measured when the final result is handled, so it covers only the recogniser's work and
        // not the formatting.
        const Duration transcription = now() - transcriptionStart;
        if (!request.shouldFormat) {
            log(QStringLiteral("⏱️ TOTAL END-TO-END TIME: ") + milliseconds(now() - fallbackStart)
                + QStringLiteral("ms (no formatting)"));
            log(QStringLiteral("⏱️ Breakdown: Setup=") + milliseconds(setup) + QStringLiteral("ms, Transcription=")
                + milliseconds(transcription) + QStringLiteral("ms"));
            complete(transcript, std::nullopt);
            return;
        }
        log(QStringLiteral("⏱️ Starting Groq formatting..."));
        const Duration formattingStart = now();
        // The callback holds self so the Run survives until the formatter answers; its text or
        // error is passed to the completion unchanged and without another hop through the
        // scheduler.
        request.format(transcript, [self, transcription, formattingStart](const std::optional<QString>& text,
                                                                          const std::optional<Error>& error) {
            const Duration formatting = self->now() - formattingStart;
            log(QStringLiteral("⏱️ Groq formatting completed in ") + milliseconds(formatting) + QStringLiteral("ms"));
            log(QStringLiteral("⏱️ TOTAL END-TO-END TIME: ") + milliseconds(self->now() - self->fallbackStart)
                + QStringLiteral("ms"));
            log(QStringLiteral("⏱️ Breakdown: Setup=") + milliseconds(self->setup) + QStringLiteral("ms, Transcription=")
                + milliseconds(transcription) + QStringLiteral("ms, Formatting=") + milliseconds(formatting)
                + QStringLiteral("ms"));
            self->complete(text, error);
        });
    }

    void handle(const std::optional<SpeechRecognitionResult>& result, const std::optional<SpeechRecognitionError>& error,
                std::shared_ptr<Run> self)
    {
        // Anything the recogniser reports after the run completed, such as an error following a
        // final result, ends here.
        if (finished)
            return;
        if (error) {
            fail(QStringLiteral("❌ Speech recognition error after ") + milliseconds(now() - fallbackStart)
                     + QStringLiteral("ms: ") + error->localizedDescription,
                 recognitionError(*error));
            return;
        }
        // Missing and non-final results are ignored; only a final result moves the run on.
        if (!result || !result->isFinal)
            return;
        const Duration taken = now() - transcriptionStart;
        QString line = QStringLiteral("⏱️ Transcription completed in ") + milliseconds(taken) + QStringLiteral("ms");
        // Realtime factor is elapsed seconds over audio seconds: 1500 ms on 3.0 s of audio prints
        // 0.50x.
        if (duration > 0)
            line += QStringLiteral(" (%1x realtime)").arg(double(taken.count()) / 1000.0 / duration, 0, 'f', 2);
        log(line);
        const QString transcript = result->formattedString;
        log(QStringLiteral("🍎 Transcript: ") + excerpt(transcript));
        // An empty transcript is passed on as it is (the clean-up still runs when asked for).
        finish(transcript, self);
    }
};
}  // namespace

Error OnDeviceTranscription::notAuthorized()
{
    return OpenAIError::apiError(QStringLiteral("Speech recognition not authorized"));
}

Error OnDeviceTranscription::recognizerNotAvailable()
{
    return OpenAIError::apiError(QStringLiteral("Speech recognizer not available"));
}

void OnDeviceTranscription::afterWhisperFailure(const Error& whisperError, SpeechRecognizer& recognizer,
                                                Scheduler& scheduler, Request request)
{
    log(QStringLiteral("⚠️ Groq Whisper failed: ") + excerpt(whisperError.description()));
    log(QStringLiteral("🔄 Falling back to on-device speech recognition (pocketsphinx)..."));
    // The Whisper error is only logged; the request, completion included, is handed whole to the
    // fallback.
    transcribe(recognizer, scheduler, std::move(request));
}

void OnDeviceTranscription::transcribe(SpeechRecognizer& recognizer, Scheduler& scheduler, Request request)
{
    log(QStringLiteral("🎙️ Using pocketsphinx..."));
    auto run = std::make_shared<Run>();
    run->request = std::move(request);
    run->scheduler = &scheduler;
    run->fallbackStart = scheduler.now();
    // The QPointer becomes null when the context object is destroyed; hasContext tells "no context
    // given", which always runs, from "context gone", which stops every later step.
    QPointer<QObject> context(run->request.context);
    const bool hasContext = run->request.context != nullptr;
    // Every later step runs on the main thread, and not at all once the request layer is gone.
    auto onMain = [&scheduler, context, hasContext](std::function<void()> step) {
        // The step is queued with a zero delay instead of being run directly, whichever thread
        // called onMain.
        scheduler.after(Duration(0), [context, hasContext, step = std::move(step)] {
            if (!hasContext || context)
                step();
        });
    };
    // recognizer and scheduler are captured by reference, so both must outlive the run until its
    // completion.
    recognizer.requestAuthorization([run, &recognizer, onMain](SpeechAuthorization status) {
        onMain([run, &recognizer, status, onMain] {
            // Setup is timed from here, after authorization, so waiting on the user's permission
            // is not counted in it.
            const Duration setupStart = run->now();
            if (status != SpeechAuthorization::Authorized) {
                run->fail(QStringLiteral("❌ Speech recognition not authorized"), notAuthorized());
                return;
            }
            // Tries en-IN, then en-US; if neither is supported, or the chosen one is not available
            // right now, the run fails with recognizerNotAvailable.
            QString locale = QStringLiteral("en-IN");
            if (!recognizer.supportsLocale(locale))
                locale = QStringLiteral("en-US");
            if (!recognizer.supportsLocale(locale)) {
                run->fail(QStringLiteral("❌ Speech recognizer not available"), recognizerNotAvailable());
                return;
            }
            log(QStringLiteral("🌏 Using locale: ") + locale);
            if (!recognizer.isAvailable(locale)) {
                run->fail(QStringLiteral("❌ Speech recognizer not available"), recognizerNotAvailable());
                return;
            }
            run->duration = audioDuration(run->request.audioPath);
            if (run->duration > 0)
                log(QStringLiteral("🎵 Audio duration: %1s").arg(run->duration, 0, 'f', 2));

            SpeechRecognizer::RequestOptions options;
            // Partial results stay off because handle acts only on the final one;
            // requiresOnDeviceRecognition is false, so the recogniser is not limited to the
            // device.
            options.reportsPartialResults = false;
            options.taskHint = SpeechRecognizer::TaskHint::dictation;
            options.addsPunctuation = true;
            options.requiresOnDeviceRecognition = false;
            if (!run->request.dictionaryWords.isEmpty()) {
                log(QStringLiteral("📚 Adding %1 custom vocabulary words").arg(run->request.dictionaryWords.size()));
                options.contextualStrings = run->request.dictionaryWords;
            }
            run->setup = run->now() - setupStart;
            log(QStringLiteral("⏱️ Setup completed in ") + milliseconds(run->setup) + QStringLiteral("ms"));
            run->transcriptionStart = run->now();
            // The task is kept in the Run while the handler captures the Run; that cycle keeps
            // both alive until complete resets the task.
            run->task = recognizer.recognizeFile(
                locale, run->request.audioPath, options,
                [run, onMain](const std::optional<SpeechRecognitionResult>& result,
                              const std::optional<SpeechRecognitionError>& error) {
                    onMain([run, result, error] { run->handle(result, error, run); });
                });
            // A null task fails the run at once with recognizerNotAvailable.
            if (!run->task)
                run->fail(QStringLiteral("❌ Speech recognizer not available"), recognizerNotAvailable());
        });
    });
}

}  // namespace tevu
