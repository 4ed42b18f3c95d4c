#include "RespondController.h"

#include "app/AppDelegate.h"
#include "app/KeyboardShortcut.h"
#include "core/DictationKey.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "platform/Screens.h"
#include "platform/SpeechRecognizer.h"
#include "platform/Workspace.h"
#include "selection/CursorPaster.h"
#include "services/CreditsService.h"
#include "services/OpenAIService.h"
#include "services/TextWords.h"
#include "voice/VoiceInputService.h"
#include "voice_ui/NoAudioNoticeWindow.h"
#include "voice_ui/VoiceInputWindow.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QMetaEnum>

#include <memory>

namespace tevu {

const QString RespondController::respondPrompt = QStringLiteral(
    "You are responding on the user's behalf. You see what's currently on their screen.\n"
    "The user has spoken an instruction. Your job is to produce ONLY the text they want\n"
    "to paste \u2014 no preamble, no quotation marks around the answer, no \"Sure, here is\",\n"
    "no markdown unless the destination on screen clearly is a markdown editor or code\n"
    "editor. If the destination looks like an email or chat compose box, write natural\n"
    "prose. If it looks like a code editor, output code only. Match the tone of any\n"
    "context visible on screen (e.g., the email being replied to). Output ONLY the\n"
    "content to paste \u2014 nothing else.");

// Gives a frame only when both platform services exist, accessibility is trusted and an app is
// frontmost; a zero-size frame counts as none, which sends captureScreen to a whole screen.
std::optional<QRect> focusedWindowFrame()
{
    Accessibility* accessibility = env().platform->accessibility.get();
    Workspace* workspace = env().platform->workspace.get();
    if (!accessibility || !workspace || !accessibility->isProcessTrusted())
        return std::nullopt;
    if (!workspace->frontmostApplication())
        return std::nullopt;
    const std::optional<QRect> frame = workspace->activeWindowFrame();
    if (!frame || frame->width() <= 0 || frame->height() <= 0)
        return std::nullopt;
    return frame;
}

RespondController& RespondController::shared()
{
    return sharedInstance<RespondController>();
}

RespondController::RespondController() = default;

RespondController::~RespondController()
{
    safetyTimer.cancel();
}

QString RespondController::stateName(State state)
{
    // Turns the enum value into its declared name for the log lines.
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(state)));
}

QString RespondController::holdHint()
{
    return QStringLiteral("Hold %1 while speaking.")
        .arg(dictationChordText(KeyboardShortcut{{}, 0, {QStringLiteral("option")}}, dictationkey::currentKeysym()));
}

QString RespondController::notEnoughCredits()
{
    return QStringLiteral("Not enough credits. Respond requires ") + QString::number(minimumCredits)
           + QStringLiteral(" credits.");
}

std::optional<QByteArray> RespondController::captureScreen()
{
    Platform& platform = *env().platform;
    if (!platform.screenCapture)
        return std::nullopt;
    QImage picture;
    // Prefers the focused window; when there is none, or its grab comes back null, it grabs the
    // screen under the pointer, then the main screen.
    if (const std::optional<QRect> window = focusedWindowFrame())
        picture = platform.screenCapture->grabArea(*window);
    if (picture.isNull()) {
        // The whole screen the user works on instead.
        std::optional<ScreenInfo> screen = platform.screens->screenUnderPointer();
        if (!screen)
            screen = platform.screens->mainScreen();
        if (screen)
            picture = platform.screenCapture->grabArea(platform.screens->toQt(screen->frame).toAlignedRect());
    }
    if (picture.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    // A buffer that won't open, a failed encode or an empty PNG all count as no capture.
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

void RespondController::start()
{
    // Only an idle controller starts; a second press while recording or thinking is logged and
    // ignored.
    if (currentState != State::idle) {
        log(QStringLiteral("respond: start ignored \u2014 currentState=") + stateName(currentState));
        return;
    }
    const std::optional<QByteArray> png = captureScreen();
    if (!png) {
        log(QStringLiteral("respond: start failed \u2014 screenshot capture returned nil"));
        if (onShowError)
            onShowError(captureFailed);
        return;
    }
    // The new run number makes callbacks still pending from earlier runs fail isCurrent().
    const quint64 run = ++runNumber;
    pendingScreenshot = png;
    currentState = State::recording;
    log(QStringLiteral("respond: start screenshot=") + QString::number(png->size()) + QStringLiteral("B"));

    SpeechRecognizer* recognizer = env().platform->speechRecognizer.get();
    // Without a recognizer the permission question is skipped and recording starts at once.
    if (!recognizer || recognizer->authorizationStatus() == SpeechAuthorization::Authorized) {
        beginRecording(run);
        return;
    }
    const QPointer<RespondController> self(this);
    recognizer->requestAuthorization([self, run](SpeechAuthorization status) {
        // The answer may come on any thread; the run is only touched on the main one.
        env().scheduler->after(Duration::zero(), self, [self, run, status] {
            if (!self)
                return;
            // The user may have let go (or cancelled) while the question was open: the run is over, and
            // nothing may start recording or show the pill for it now.
            if (!self->isCurrent(run) || self->currentState != State::recording || self->startTime) {
                log(QStringLiteral("respond: permission answer ignored \u2014 currentState=")
                    + stateName(self->currentState));
                return;
            }
            if (status == SpeechAuthorization::Authorized) {
                self->beginRecording(run);
                return;
            }
            // Denied: back to idle directly; no start time or safety timer exists yet at this
            // point.
            self->pendingScreenshot.reset();
            self->currentState = State::idle;
            if (self->onShowError)
                self->onShowError(permissionRequired);
        });
    });
}

void RespondController::beginRecording(quint64 run)
{
    if (!isCurrent(run))
        return;
    VoiceInputService& engine = VoiceInputService::shared();
    // A failed start returns to idle and resets the engine, and the message appends the failure's
    // own description.
    if (const std::optional<CaptureFailure> failure = engine.startRecording()) {
        log(QStringLiteral("respond: failed to start recording \u2014 ") + failure->description);
        pendingScreenshot.reset();
        currentState = State::idle;
        engine.resetState();
        if (onShowError)
            onShowError(couldNotStartRecording + failure->description);
        return;
    }
    // finish() measures the hold against this time on the same scheduler clock.
    startTime = env().scheduler->now();
    if (onShowRecording)
        onShowRecording();
    startSafetyTimer();
}

void RespondController::startSafetyTimer()
{
    safetyTimer.cancel();
    const QPointer<RespondController> self(this);
    // If neither finish() nor cancel() comes within safetyTimeout, the session is cancelled, so a
    // lost key release cannot leave it recording.
    safetyTimer = env().scheduler->after(safetyTimeout, this, [self] {
        if (!self)
            return;
        log(QStringLiteral("respond: safety timer fired \u2014 auto-cancelling stuck session"));
        self->cancel();
    });
}

void RespondController::finish()
{
    // Only a recording run finishes; a later release of the same run finds idle or thinking and is
    // ignored.
    if (currentState != State::recording) {
        log(QStringLiteral("respond: finish ignored \u2014 currentState=") + stateName(currentState));
        return;
    }
    safetyTimer.cancel();
    safetyTimer = {};
    // A release while permission is still being asked finds no startTime, so the hold counts as
    // zero and ends with the hold hint; the permission answer then sees idle and is ignored.
    const Duration held = startTime ? env().scheduler->now() - *startTime : Duration::zero();
    const double seconds = double(held.count()) / 1000.0;
    VoiceInputService& engine = VoiceInputService::shared();
    engine.stopRecording();
    log(QStringLiteral("respond: finish duration=") + QString::asprintf("%.2f", seconds) + QStringLiteral("s"));

    // A hold shorter than shortestHold discards the take.
    if (held < shortestHold) {
        engine.cleanupRecordingFile();
        engine.resetState();
        abortWithError(holdHint());
        return;
    }
    // Thinking is shown before the checks below, so each abort after this replaces the thinking
    // view with its error.
    currentState = State::thinking;
    if (onShowThinking)
        onShowThinking();

    // No speech: the run aborts and a notice opens next to the voice input window when there is
    // one, its action opening the general settings tab.
    if (!engine.hadSpeech()) {
        log(QStringLiteral("respond: no voice detected"));
        engine.cleanupRecordingFile();
        engine.resetState();
        abortWithError(nothingHeard);
        std::optional<QRectF> anchor;
        if (AppDelegate* delegate = AppDelegate::shared(); delegate && delegate->voiceInputWindow)
            anchor = delegate->voiceInputWindow->frame();
        NoAudioNoticeWindow::show(anchor, [] {
            if (AppDelegate* delegate = AppDelegate::shared())
                delegate->openSettingsWithTab(SettingsTab::general);
        });
        return;
    }
    const QUrl recording = engine.recordingURL();
    // An empty URL means no file, so the engine is reset without a cleanup.
    if (recording.isEmpty()) {
        engine.resetState();
        abortWithError(noAudio);
        return;
    }
    // The local balance is only compared here; nothing is deducted.
    if (CreditsService::shared().credits() < minimumCredits) {
        engine.cleanupRecordingFile();
        abortWithError(notEnoughCredits());
        return;
    }
    if (!pendingScreenshot) {
        abortWithError(screenshotLost);
        return;
    }

    // The run number travels with the request so the transcript can be matched to the run that
    // sent it.
    const quint64 run = runNumber;
    log(QStringLiteral("\U0001F310 Attempting transcription with Groq Whisper Large v3..."));
    const QPointer<RespondController> self(this);
    const auto transcribed = [self, run, recording](const std::optional<QString>& text,
                                                    const std::optional<Error>& error) {
        if (self)
            self->transcriptionDone(run, recording, text, error);
    };
    // The callback does nothing once the controller is gone, leaving the file in place.
    OpenAIService::shared().transcribeAudio(recording, false, transcribed);
}

void RespondController::transcriptionDone(quint64 run, const QUrl& recording, const std::optional<QString>& text,
                                          const std::optional<Error>& error)
{
    VoiceInputService& engine = VoiceInputService::shared();
    // The take is removed whatever happens to the run; only the engine's current take goes through
    // its own cleanup.
    if (engine.recordingURL() == recording)
        engine.cleanupRecordingFile();
    else
        QFile::remove(recording.toLocalFile());  // a later take is the engine's now: only this one goes
    // Cancelled while the recording was being transcribed (and perhaps a new run started since).
    if (!isCurrent(run) || currentState != State::thinking)
        return;
    // A missing text counts as a failure even without an error.
    if (error || !text) {
        log(QStringLiteral("respond: transcription failed \u2014 ")
            + excerpt(error ? error->description() : QStringLiteral("no text")));
        abortWithError(transcriptionFailed);
        return;
    }
    const QString transcript = text->trimmed();
    // A transcript of only whitespace is reported as not understood.
    if (transcript.isEmpty()) {
        abortWithError(notUnderstood);
        return;
    }
    // The PNG travels as base64, which is plain ASCII, so Latin-1 reads it unchanged.
    const QString image = QString::fromLatin1(pendingScreenshot->toBase64());
    // The streamed pieces are appended to one shared string, so the completion callback sees the
    // whole answer.
    const auto accumulated = std::make_shared<QString>();
    const QPointer<RespondController> self(this);
    OpenAIService::shared().analyzeImage(
        transcript, image, QJsonArray(), false, respondPrompt,
        [accumulated](const QString& piece) { *accumulated += piece; },
        [self, run, accumulated] {
            if (self)
                self->completePasting(run, *accumulated);
        },
        [self, run](const Error& failure) {
            if (!self)
                return;
            log(QStringLiteral("respond: vision query failed \u2014 ") + excerpt(failure.description()));
            // An earlier run's failure says only that it is ignored; it never ends a newer run.
            if (self->isCurrent(run) || self->currentState == State::idle)
                self->abortWithError(requestFailed);
        });
}

void RespondController::completePasting(quint64 run, const QString& text)
{
    // A run that was cancelled, or replaced by a newer one, pastes nothing.
    if (!isCurrent(run) || currentState != State::thinking) {
        log(QStringLiteral("respond: completePasting ignored \u2014 state changed to ") + stateName(currentState));
        return;
    }
    const QString answer = text.trimmed();
    // The window is hidden first; an empty answer still hides and resets, with nothing pasted.
    if (onHide)
        onHide();
    if (!answer.isEmpty()) {
        log(QStringLiteral("respond: pasting ") + QString::number(textWords::characterCount(answer))
            + QStringLiteral(" chars"));
        CursorPaster::lendClipboard(answer);
        CursorPaster::paste(answer);
    } else {
        log(QStringLiteral("respond: empty response from model"));
    }
    reset();
}

void RespondController::abortWithError(const QString& message)
{
    // Aborting an idle controller does nothing, so a second abort in the same run, or a failure
    // from an older run arriving after idle, shows no second error.
    if (currentState == State::idle) {
        log(QStringLiteral("respond: abortWithError ignored \u2014 already idle"));
        return;
    }
    log(QStringLiteral("respond: abort \u2014 ") + excerpt(message));
    if (onShowError)
        onShowError(message);
    reset();
}

void RespondController::cancel()
{
    if (currentState == State::idle)
        return;
    log(QStringLiteral("respond: cancel from state=") + stateName(currentState));
    // Cancel stops any answer in flight and discards a recording still running; a transcription
    // already sent returns to find the state no longer thinking.
    OpenAIService::shared().stopAnswerInFlight();
    VoiceInputService& engine = VoiceInputService::shared();
    if (engine.isRecording()) {
        engine.stopRecording();
        engine.cleanupRecordingFile();
        engine.resetState();
    }
    if (onHide)
        onHide();
    reset();
}

void RespondController::reset()
{
    // runNumber is left unchanged here; old callbacks are kept out by the state checks until the
    // next start gives a new number.
    currentState = State::idle;
    pendingScreenshot.reset();
    startTime.reset();
    safetyTimer.cancel();
    safetyTimer = {};
}

}  // namespace tevu
