#pragma once

#include "app/FnGestureTarget.h"
#include "core/Error.h"
#include "core/Scheduler.h"
#include "platform/Accessibility.h"
#include "platform/InputMonitor.h"
#include "platform/KeyEvent.h"
#include "platform/Workspace.h"
#include "services/UpdateService.h"
#include "settings/SettingsTab.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tevu {

struct Notification;
class AssistantWindow;
class AuraWindow;
class AuthWindow;
class BubbleWindow;
class DownloadWindow;
class KeyGrab;
class NotchOverlayWindow;
class OnboardingWindow;
class ScreenshotWindow;
class SelectionEngine;
class SettingsWindow;
class SpotlightWindow;
class StatusMenu;
class TranslateWindow;
class VoiceInputWindow;
class XReplyWindow;

// How the application presents itself: with a task-bar entry while a window of its own asks for the user
// (onboarding, sign-in, settings), or only through its tray item while it runs in the background.
enum class ActivationPolicy { regular, accessory };

// The hub of tevu: it starts the application (onboarding, sign-in or the running app), owns every top-level
// window and panel, the key monitors and the Ctrl+Space grab, and turns the dictation key (the product's
// Fn), the configurable shortcuts and Ctrl+Space into dictation, spoken questions and translations, panels
// and the command bar. One instance for the whole run, on the main thread; components that need it without
// owning it use AppDelegate::shared().
//
// The fields are the product's, in the order the application's parts use them. Every callback and delayed
// step the delegate hands out holds it weakly and does nothing once it is gone.
class AppDelegate final : public QObject, private FnGestureTarget {
    Q_OBJECT

public:
    // The pending spoken action on a selection: a question about it or an instruction to rewrite it.
    struct VoiceMode {
        enum Kind { ask, rewrite };
        Kind kind = ask;
        QString selectedText;

        QString description() const;
        bool operator==(const VoiceMode&) const = default;
    };

    // Where a take's text belongs: the application (and its window) in front when the capture started, and
    // the element that had its keyboard focus, when tevu can reach it.
    struct InsertionTarget {
        std::optional<RunningApplication> application;
        std::optional<AccessibleElement> element;
    };

    // A take whose transcription is on its way. Each owns its recording and its result; those whose text
    // goes into another application settle in the order they were dictated, so that a slow one holds back
    // the texts dictated after it rather than being overtaken.
    struct PendingTake {
        quint64 id = 0;
        QUrl recording;
        InsertionTarget target;
        std::optional<VoiceMode> instruction;  // the spoken instruction on a selection it answers, if any
        std::function<void(const PendingTake&)> deliver;  // its result, once in
    };

    AppDelegate();
    ~AppDelegate() override;

    // The delegate of the running application, once its launch has begun; none before and after.
    static AppDelegate* shared();

    // --- fields ---
    // The tray item with its menu; its fields are the product's status item, credit line, download line,
    // update entry and pending update.
    std::unique_ptr<StatusMenu> statusMenu;
    std::unique_ptr<SelectionEngine> selectionEngine;
    QPointer<BubbleWindow> bubbleWindow;
    QPointer<ScreenshotWindow> screenshotWindow;
    std::optional<InputMonitor::Token> mouseDownMonitor;
    std::optional<InputMonitor::Token> hotkeyMonitor;
    std::optional<InputMonitor::Token> fnKeyMonitor;
    std::optional<InputMonitor::Token> localFnKeyMonitor;
    // The Ctrl+Space grab while it is installed, and the connection that hands its presses to the delegate.
    std::shared_ptr<KeyGrab> cmdSpaceEventTap;
    std::optional<QMetaObject::Connection> cmdSpaceRunLoopSource;
    bool isFnKeyPressed = false;
    TimerHandle fnKeyDebounceWorkItem;
    std::optional<Duration> fnPressedAt;
    TimerHandle handsFreeSilenceTimer;
    bool isOnboardingVoiceTest = false;
    QPointer<OnboardingWindow> onboardingWindow;
    std::unique_ptr<AuthWindow> authWindow;
    QPointer<SettingsWindow> settingsWindow;
    QPointer<AuraWindow> auraWindow;
    QPointer<DownloadWindow> downloadWindow;
    QPointer<TranslateWindow> translateWindow;
    QPointer<XReplyWindow> xReplyWindow;
    std::unique_ptr<VoiceInputWindow> voiceInputWindow;
    std::optional<Duration> recordingStartTime;
    bool isContinuousRecording = false;
    std::optional<QString> recordingAppBundleId;
    QPointer<SpotlightWindow> spotlightWindow;
    QPointer<AssistantWindow> assistantWindow;
    std::optional<VoiceMode> voiceMode;
    bool isAssistantMode = false;
    std::optional<Duration> assistantRecordingStartTime;
    bool isRespondMode = false;
    bool isTranslationMode = false;
    const QString hasCompletedOnboardingKey = QStringLiteral("tevu_has_completed_onboarding");
    TimerHandle accessibilityCheckTimer;
    std::optional<InputMonitor::Token> localHotkeyMonitor;
    QString translationLanguageCode;
    std::optional<Duration> translationRecordingStartTime;

    // The notch panel handed to the notch manager at start; the delegate keeps it alive.
    std::unique_ptr<NotchOverlayWindow> notchOverlayPanel;
    ActivationPolicy activationPolicy = ActivationPolicy::accessory;
    // What the dictation key's gestures start; the delegate itself unless a test watches them.
    FnGestureTarget* gestureTarget;

    // Preference keys.
    static inline const QString onboardingDictationTabKey = QStringLiteral("onboarding_dictation_tab");
    static inline const QString cmdSpaceEnabledKey = QStringLiteral("tevu_cmd_space_enabled");
    static inline const QString cmdSpaceInitializedKey = QStringLiteral("tevu_cmd_space_initialized");
    static inline const QString secondLanguageKey = QStringLiteral("voiceSecondLanguage");

    // Times of the gestures and flows.
    static constexpr Duration fnDebounce{100};
    static constexpr Duration tapLimit{300};
    static constexpr Duration shortestSpokenRequest{250};
    static constexpr Duration handsFreeCheckInterval{1000};
    static constexpr double handsFreeSilenceLimit = 30.0;
    static constexpr double dictationCredits = 0.05;
    static constexpr double assistantCredits = 0.01;
    static constexpr Duration onboardingBubbleLife{3000};
    static constexpr Duration bubblePreparationDelay{2000};
    // After the key monitors are in: the command bar is made ready for its first opening.
    static constexpr Duration commandBarPreparationDelay{200};
    // The key monitors are installed this long after the start asks for them.
    static constexpr Duration keyMonitorDelay{100};

    // --- launch (application entry and launch sequence) ---
    void didFinishLaunching();
    void showOnboarding();
    void finishOnboarding();
    void showOnboardingBubble(const QString& text);
    void showAuthWindow();
    void startMainApp();
    void startAccessibilityPolling();
    // Shows the alert when tevu may not watch the keyboard yet; `then` runs once the user dismissed it (at
    // once when nothing is shown).
    void showAccessibilityAlert(std::function<void()> then = {});
    void showMicrophonePermissionAlert();
    void applyOnboardingVoiceMode();
    void handleStartOnboardingVoiceInput();
    void handleStopOnboardingVoiceInput();
    void handleShowTevuMenuFromOnboarding(const Notification& notification);
    // A second start of tevu asked this one to show itself.
    void reopen();
    void setActivationPolicy(ActivationPolicy policy);

    // --- key monitors, shortcut dispatch and the Ctrl+Space grab ---
    void setupGlobalHotkey();
    void installKeyMonitors();
    bool handleHotkey(const KeyEvent& event);
    void setupCmdSpaceEventTap();
    void removeCmdSpaceEventTap();
    void openTranslateFromShortcut();

    // --- the dictation key's gestures ---
    void handleFnKeyEvent(const KeyEvent& event);
    // A key that types, pressed while the dictation key is held: the user meant a Ctrl chord, not dictation.
    void handleKeyDuringFnHold(const KeyEvent& event);

    // --- dictation and hands-free ---
    void startVoiceInput() override;
    void beginVoiceRecording();
    void stopVoiceInputAndTranscribe() override;
    void handleVoiceTranscription(const PendingTake& take, const std::optional<QString>& text,
                                  const std::optional<Error>& error, Duration duration);
    void startStandbyMode() override;
    void beginStandbyRecording();
    void startHandsFreeSilenceTimer();
    void checkHandsFreeSilence();
    void stopStandbyMode();
    void cancelStandbyMode();
    void handleStandbyTranscription(const PendingTake& take, const std::optional<QString>& text,
                                    const std::optional<Error>& error, Duration duration);
    void wireVoiceServiceCallbacks();

    // --- spoken translation, assistant question and spoken instruction ---
    void startTranslationRecording(const QString& languageCode) override;
    void beginTranslationRecording();
    void stopTranslationRecording() override;
    void transcribeForTranslation(quint64 take, const QUrl& recordingURL, const QString& languageCode,
                                  Duration duration);
    void handleTranslationTranscription(quint64 take, const std::optional<QString>& text,
                                        const std::optional<Error>& error, const QString& languageCode,
                                        Duration duration);
    void pasteTranslation(const PendingTake& take, const std::optional<QString>& translation,
                          const std::optional<Error>& error, const QString& sourceText);
    void startAssistantRecording() override;
    void beginAssistantRecording();
    void stopAssistantRecording() override;
    void transcribeAssistantQuestion(const QUrl& recordingURL, Duration duration);
    void handleAssistantTranscription(quint64 take, const QUrl& recordingURL, const std::optional<QString>& text,
                                      const std::optional<Error>& error, Duration duration);
    void startVoiceActionRecording();
    void beginVoiceActionRecording();
    // Readies the next answer panel's view while a spoken question is recorded, answerViewWarmDelay after
    // the recording began.
    void prepareAnswerView();
    static constexpr Duration answerViewWarmDelay{300};
    void openAssistantWindow(const QString& question);
    void openAssistantForVoiceAction(const QString& transcript, const VoiceMode& mode);

    // --- screenshot, download and close-all; status item; edge glow ---
    void captureScreenshotAndAsk();
    void showScreenshotWindow(const QString& path);
    void openDownloadWindow();
    void closeAllPanels();
    void setupStatusBar();
    void showAura();

    // --- the selection bubble ---
    // The bubble's eight actions, each with the text the bubble was built for.
    enum class BubbleAction { translate, xReply, copy, addToDictionary, search, snippet, ask, rewrite };
    // What an action chosen in the bubble does: the bubble is ordered out, then the action runs. When the
    // delegate is gone by then, Copy, Dictionary and Search still do their part, without feedback; the
    // others do nothing.
    static void bubbleActionChosen(const QPointer<AppDelegate>& delegate, BubbleAction action, const QString& text);
    void showBubble(const QString& text);
    void showCopiedFeedback();
    void showDictionaryFeedback();
    void openSnippetEditorForSelection(const QString& text);
    // Google's web search for text, the whole text percent-encoded as the query.
    static QUrl webSearchURL(const QString& text);

    // --- window openers and settings routes ---
    void openTranslateWindow(const QString& text);
    void openXReplyWindow(const QString& text);
    void showSpotlightWindow();
    void openSettingsWithTab(SettingsTab tab);
    void handleSettingsSignOut();
    // The Account page's "Sign in" after the session ended: the sign-in window instead of the settings.
    void handleSettingsSignIn();
    void openHowToUse();
    void openDownload();
    void openTranslateFromMenu();
    void checkForUpdates();
    void openSettings();
    void openVoiceDashboard();
    void openSpotlightSettings();
    void openSpotlightFromMenu();
    void openShortcutsConfig();
    void handleOpenShortcutsFromDashboard();
    void handleStartVoiceFromDashboard();
    // Tears the running parts down, ends a running download (waiting at most quitWaitForDownload for its
    // programs to go) and ends the application's event loop.
    void quit();
    static constexpr Duration quitWaitForDownload{1000};

    // The log lines and texts the user reads.
    static inline const QString runningLogLine = QStringLiteral("✅ tevu is running");
    static inline const QString accessibilityAlertTitle = QStringLiteral("Accessibility Permission Required");
    static const QString accessibilityAlertText;
    static inline const QString microphoneAlertTitle = QStringLiteral("Microphone Permission Required");
    static const QString microphoneAlertText;
    static inline const QString servicesAlertTitle = QStringLiteral("tevu cannot use its services configuration");
    static const QString servicesAlertText;
    // "Hold Right Ctrl while speaking, release to transcribe.": the dictation key by its name.
    static QString holdHint();
    static inline const QString noAudioRecorded = QStringLiteral("No audio recorded");
    static inline const QString notEnoughVoiceCredits =
        QStringLiteral("Not enough credits. Voice input requires 0.05 credits.");
    static inline const QString notEnoughAssistantCredits =
        QStringLiteral("Not enough credits. Assistant requires credits.");
    static inline const QString secondLanguageHint =
        QStringLiteral("Set a 2nd language in Voice Dashboard to use translation mode.");
    static inline const QString textOnClipboardNotice =
        QStringLiteral("The app you dictated into is no longer in front: your text is on the clipboard.");

    // The takes whose transcription is on its way, oldest first.
    const std::deque<PendingTake>& pendingTakes() const { return takesInLine; }

private:
    // FnGestureTarget: what the rules need besides the operations above.
    bool isRecording() override;
    void abortCapture() override;
    void playStartCue() override;
    void showTranslationHint(const QString& text) override;
    void startRespond() override;
    void finishRespond() override;
    void cancelRespond() override;
    void endDictationGesture() override;

    // Removes the monitors, the grab and the timers.
    void tearDown();
    void handKeysTypedSinceTheChordTo(SpotlightWindow& bar);
    // "✅ tevu is running", once: when the launch has come up, with the Ctrl+Space grab in when it gets one.
    void reportRunning();
    void registerLaunchObservers();
    void registerOnboardingObservers();
    void removeOnboardingObservers();
    void installRespondCallbacks();
    // The services file, or part of it, could not be used: the user hears which file and member, once.
    void showServicesAlert();
    void checkAccessibilityTrust();
    void createVoiceInterface();
    void debouncedStart();
    // The speech-recognition authorisation every voice start passes: `granted` continues the start, `refused`
    // abandons it after the microphone alert.
    void authorizeSpeech(std::function<void()> granted, std::function<void()> refused);
    // A new take begins: the frontmost application's identifier for recordingAppBundleId, its name for
    // log lines, and the application as the new take's target.
    void noteFrontmostApplication(QString* name = nullptr);
    // The element with the keyboard focus in the take's target application, noted once its capture runs.
    void noteTargetElement();
    // The take that stopped now waits in line for its transcription; its number.
    quint64 queueTake(const QUrl& recording);
    // A take's result is in: it runs once every take dictated before it has run its own.
    void settleTake(quint64 id, std::function<void(const PendingTake&)> deliver);
    // The stopped take goes in line and to the transcription; its result reaches `handler` in its turn.
    using TakeHandler = void (AppDelegate::*)(const PendingTake&, const std::optional<QString>&,
                                              const std::optional<Error>&, Duration);
    void transcribeInLine(const QUrl& recording, bool shouldFormat, Duration duration, TakeHandler handler);
    // Whether a take's result may change the pill and the capture engine: no later take has begun.
    bool ownsPill(quint64 take);
    // A take's text into the application it was dictated into: at the cursor when that application is
    // still in front; into the element it was dictated into when tevu can reach it; otherwise on the
    // clipboard, with a word on the pill. Never into another application.
    void deliverText(const PendingTake& take, const QString& text, bool watchForCorrections);
    // Counts a voice gesture as a use once the event loop is free again: saving the preferences waits for
    // the disk, and the microphone should open without that wait.
    void recordUsageAfterStart();
    // Local refusals before a transcription request; true when the take may be sent.
    bool isSignedInOrOnboarding() const;
    void showNoAudioNotice();
    // A take that could not start, or ended without a file: the engine forgets it, the pill shows why.
    void failTake(const QString& message);
    // A take refused before it is sent (credit, sign-in): its file goes, the pill shows why.
    void refuseTake(const QString& message);
    // After a take ended: its recording when it heard voice and has a file; otherwise the user was told
    // (the no-audio notice, or the pill) and nothing more is to be done.
    std::optional<QUrl> takeWorthSending(const QString& noSpeechLine);
    // The checks of a spoken translation or question after its take: held long enough (else the hold hint),
    // voice and a file, credit and a signed-in user. Its recording when it may be sent.
    std::optional<QUrl> spokenRequestWorthSending(double seconds, const QString& kind, const QString& noSpeechLine,
                                                  double creditsNeeded, const QString& tooLittleCredit);
    // A transcription failure that only means nothing was said: no error on the pill.
    static bool isNoSpeechFailure(const Error& error);
    // A failed transcription: the hold hint when nothing was said, otherwise the error on the pill (when
    // the take still owns it).
    void showTranscriptionFailure(quint64 take, const Error& error);
    // A spoken translation or question that brought no text: its file goes, the pill rests, and a failure
    // other than silence is shown (when the take still owns the pill).
    void endSpokenTakeWithoutText(quint64 take, const QUrl& recording, const std::optional<Error>& error);
    static inline const QString earlierTakeFailedLine =
        QStringLiteral("⚠️ An earlier take's transcription failed: ");
    // "true" or "false", for the log lines of the gestures.
    static QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    static inline const QString attemptingTranscription =
        QStringLiteral("🌐 Attempting transcription with Groq Whisper Large v3...");
    bool isBubbleVisible() const;
    void orderOutBubble();
    // Orders the answer panel out and drops it, without its onClose.
    void dropAssistantWindow();
    // Orders a tool panel out and drops it, without its onClose.
    template <typename Panel>
    static void dropPanel(QPointer<Panel>& held);
    // The same for the screenshot panel, whose picture goes with it.
    void dropScreenshotWindow();
    void installBubbleHandlers(BubbleWindow& bubble);
    // The seconds since a start time on the monotonic clock (0 when absent).
    double secondsSince(const std::optional<Duration>& start) const;
    // Runs fn on a later turn of the main loop, while the delegate lives.
    void onMain(std::function<void()> fn);

    // The take that began last (every voice gesture's capture is one); only it may change the pill.
    quint64 lastTakeId = 0;
    InsertionTarget takeTarget;
    std::deque<PendingTake> takesInLine;

    // Set by the first quit: tevu is on its way out.
    bool quitting = false;
    // The launch asked for the key monitors and they are not in yet.
    bool keyMonitorsPending = false;
    bool reportedRunning = false;
    TimerHandle quitWait;

    QList<quint64> launchObservers;
    QList<quint64> onboardingObservers;
    std::optional<quint64> cmdSpaceToggleObserver;
};

template <typename Panel>
void AppDelegate::dropPanel(QPointer<Panel>& held)
{
    Panel* panel = held.data();
    held.clear();
    if (!panel)
        return;
    panel->onClose = nullptr;
    panel->orderOut();
    panel->deleteLater();
}

}  // namespace tevu
