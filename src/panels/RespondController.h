#pragma once

#include "core/Error.h"
#include "core/Scheduler.h"
#include "core/Shared.h"

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tevu {

// The frontmost application's active window, in Qt's coordinates; none without accessibility trust, without
// a frontmost application, or for a window without area.
std::optional<QRect> focusedWindowFrame();

// Respond: while the dictation key and Alt are held, a picture of the window in front is kept and the
// microphone records; on release the spoken instruction is transcribed, sent with the picture and the
// Respond prompt to the vision model, and the answer is typed at the cursor. There is no panel: the owner's
// recording pill shows the run through the four callbacks. One run at a time; main thread only.
class RespondController : public QObject {
    Q_OBJECT

public:
    enum class State { idle, recording, thinking };
    Q_ENUM(State)

    static RespondController& shared();
    ~RespondController() override;

    // --- fields ---
    std::function<void()> onShowRecording;
    std::function<void()> onShowThinking;
    std::function<void()> onHide;
    std::function<void(const QString& message)> onShowError;
    State currentState = State::idle;
    std::optional<QByteArray> pendingScreenshot;  // PNG
    std::optional<Duration> startTime;
    TimerHandle safetyTimer;
    static constexpr Duration safetyTimeout{60000};

    // The dictation key and Alt went down together.
    void start();
    // They were let go: the take ends and, when it passes the checks, the request runs.
    void finish();
    // The gesture was abandoned (or the safety timer fired): everything of the run stops, the pill goes.
    void cancel();

    // The case name, as log lines print a state.
    static QString stateName(State state);

    static constexpr double minimumCredits = 0.51;
    static constexpr Duration shortestHold{250};
    // The system prompt of the vision request.
    static const QString respondPrompt;

    // What the user reads.
    static inline const QString captureFailed =
        QStringLiteral("Couldn't capture screen. Check Accessibility permission.");
    static inline const QString permissionRequired = QStringLiteral("Microphone permission required for Respond.");
    static inline const QString couldNotStartRecording = QStringLiteral("Couldn't start recording: ");
    static QString holdHint();  // "Hold Right Ctrl+Alt while speaking.": the dictation key by its name
    static inline const QString nothingHeard = QStringLiteral("Didn't hear anything.");
    static inline const QString noAudio = QStringLiteral("No audio recorded.");
    static QString notEnoughCredits();  // "Not enough credits. Respond requires 0.51 credits."
    static inline const QString screenshotLost = QStringLiteral("Screenshot was lost.");
    static inline const QString transcriptionFailed = QStringLiteral("Transcription failed.");
    static inline const QString notUnderstood = QStringLiteral("Couldn't understand audio.");
    static inline const QString requestFailed = QStringLiteral("AI request failed.");

private:
    RespondController();
    friend RespondController& sharedInstance<RespondController>();

    // The picture for the request: the active window, else the screen under the pointer, as PNG.
    static std::optional<QByteArray> captureScreen();
    void beginRecording(quint64 run);
    void startSafetyTimer();
    void transcriptionDone(quint64 run, const QUrl& recording, const std::optional<QString>& text,
                           const std::optional<Error>& error);
    void abortWithError(const QString& message);
    void completePasting(quint64 run, const QString& text);
    void reset();
    bool isCurrent(quint64 run) const { return run == runNumber; }

    // Moves with every run: an answer (permission, transcription, model) of an earlier run finds it moved
    // and is dropped, even when a new run has reached the same state meanwhile.
    quint64 runNumber = 0;
};

}  // namespace tevu
