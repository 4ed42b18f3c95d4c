// The application's launch: onboarding, sign-in or the running app, the permission alerts and the onboarding's
// hooks into the delegate.
#include "AppDelegate.h"

#include "commandbar/SpotlightWindow.h"

#include "app/NotificationService.h"
#include "app/ScreenshotCapture.h"
#include "app/SoundEffect.h"
#include "app/StatusMenu.h"
#include "commandbar/SpotlightWindow.h"
#include "commandbar/providers/ClipboardHistoryService.h"
#include "commandbar/providers/ReminderAlarms.h"
#include "commandbar/providers/AppLaunchService.h"
#include "commandbar/providers/SnippetManager.h"
#include "core/DictationKey.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "onboarding/OnboardingWindow.h"
#include "panels/RespondController.h"
#include "panels/ScreenshotWindow.h"
#include "panels/TranslateWindow.h"
#include "panels/XReplyWindow.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "selection/BubbleWindow.h"
#include "selection/SelectionEngine.h"
#include "services/AuthService.h"
#include "services/AuthWindow.h"
#include "services/CreditsService.h"
#include "services/OpenAIService.h"
#include "voice/VoiceInputService.h"
#include "voice/VoiceModeManager.h"
#include "voice_ui/NotchManager.h"
#include "voice_ui/NotchOverlayWindow.h"
#include "voice_ui/VoiceInputWindow.h"

#include <QMessageBox>
#include <QPushButton>
#include <QQuickWindow>

namespace tevu {

namespace {
QPointer<AppDelegate>& sharedDelegate()
{
    static QPointer<AppDelegate> delegate;
    return delegate;
}

const QString startOnboardingVoiceInput = QStringLiteral("StartOnboardingVoiceInput");
const QString stopOnboardingVoiceInput = QStringLiteral("StopOnboardingVoiceInput");
const QString showTevuMenuFromOnboarding = QStringLiteral("ShowTevuMenuFromOnboarding");

// A message box that does not block: the caller goes on, and `done` runs with the chosen button once the
// user has dismissed it. Nested event loops would let the key monitors and timers re-enter the delegate.
QMessageBox* openAlert(QMessageBox::Icon icon, const QString& title, const QString& text,
                       const QStringList& buttons, std::function<void(int chosen)> done)
{
    auto* box = new QMessageBox(icon, title, title, QMessageBox::NoButton);
    box->setInformativeText(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QList<QAbstractButton*> added;
    for (int i = 0; i < buttons.size(); ++i)
        added << box->addButton(buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (!added.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton*>(added.first()));
    QObject::connect(box, &QMessageBox::finished, box, [box, added, done = std::move(done)] {
        if (done)
            done(int(added.indexOf(box->clickedButton())));
    });
    box->open();
    box->raise();
    box->activateWindow();
    return box;
}
}  // namespace

const QString AppDelegate::accessibilityAlertText = QStringLiteral(
    "tevu has asked your desktop to turn on its accessibility support, which it needs to see the keys you press "
    "and the text you select. If it is still off, turn on assistive technologies in your desktop's settings "
    "(GNOME: Settings → Accessibility, or run \"gsettings set org.gnome.desktop.interface toolkit-accessibility "
    "true\"), make sure you are in an X11 session, then restart the app.");

const QString AppDelegate::servicesAlertText = QStringLiteral(
    "tevu does not contact the services this names, nor any other host in their place, until the file is "
    "corrected and tevu is started again.");

const QString AppDelegate::microphoneAlertText = QStringLiteral(
    "Please allow tevu to use the microphone and speech recognition in your desktop's privacy settings to use "
    "voice input.");

QString AppDelegate::holdHint()
{
    return QStringLiteral("Hold %1 while speaking, release to transcribe.").arg(dictationkey::currentName());
}

QString AppDelegate::VoiceMode::description() const
{
    return (kind == ask ? QStringLiteral("ask(selectedText: \"") : QStringLiteral("rewrite(selectedText: \""))
        + selectedText + QStringLiteral("\")");
}

AppDelegate::AppDelegate() : gestureTarget(this) {}

AppDelegate::~AppDelegate()
{
    tearDown();
    // The tool panels go with the delegate that owns them; a picture still shown goes with its panel.
    if (screenshotWindow)
        ScreenshotCapture::discard(screenshotWindow->imagePath);
    delete screenshotWindow.data();
    delete translateWindow.data();
    delete xReplyWindow.data();
    delete spotlightWindow.data();
    if (sharedDelegate() == this)
        sharedDelegate().clear();
}

AppDelegate* AppDelegate::shared()
{
    return sharedDelegate().data();
}

void AppDelegate::onMain(std::function<void()> fn)
{
    env().scheduler->after(Duration(0), this, std::move(fn));
}

double AppDelegate::secondsSince(const std::optional<Duration>& start) const
{
    if (!start)
        return 0.0;
    return double((env().scheduler->now() - *start).count()) / 1000.0;
}

void AppDelegate::setActivationPolicy(ActivationPolicy policy)
{
    // Our panels never take a task-bar entry; the windows that ask for the user (sign-in, settings) are
    // ordinary windows, shown while the policy is regular.
    activationPolicy = policy;
}

// --- the launch body ---

void AppDelegate::didFinishLaunching()
{
    SoundEffect::preloadAll();
    sharedDelegate() = this;
    registerLaunchObservers();
    // A session the sign-in service ends takes the user the way of a sign-out in the settings: everything
    // kept here stays, and the sign-in window says that the session ended. On a later turn, so that the
    // requests that were waiting for a token (a question in the answer panel) first hear why.
    connect(&AuthService::shared(), &AuthService::sessionEndedChanged, this, [this] {
        if (AuthService::shared().hasSessionEnded())
            onMain([this] { handleSettingsSignOut(); });
    });

    // A preferences file that could not be read lost the onboarding flag with everything else: this is not
    // a first start, and the sign-in saved apart from it stays.
    if (env().preferences->lostStoredValues() && !env().preferences->contains(hasCompletedOnboardingKey)) {
        log(QStringLiteral("⚠️ The preferences were damaged: this is not a first start, the sign-in is kept"));
        env().preferences->setBool(hasCompletedOnboardingKey, true);
    }
    if (env().preferences->boolValue(hasCompletedOnboardingKey)) {
        if (AuthService::shared().currentUser)
            startMainApp();
        else
            showAuthWindow();
    } else {
        AuthService::shared().signOut();
        showOnboarding();
    }
    installRespondCallbacks();
    showServicesAlert();
    // With the key monitors on their way, tevu is up once they are in: a Ctrl+Space from then on is never
    // lost to the window in front.
    if (!keyMonitorsPending)
        reportRunning();
}

void AppDelegate::reportRunning()
{
    if (reportedRunning)
        return;
    reportedRunning = true;
    log(runningLogLine);
}

void AppDelegate::showServicesAlert()
{
    const QString problem = env().servicesError;
    if (problem.isEmpty())
        return;
    openAlert(QMessageBox::Warning, servicesAlertTitle,
              problem + QStringLiteral(".\n\n") + servicesAlertText, {QStringLiteral("OK")}, {});
}

void AppDelegate::registerLaunchObservers()
{
    NotificationCenter& center = *env().notificationCenter;
    launchObservers << center.addObserver(QStringLiteral("OpenShortcutsConfig"), this,
                                          [this](const Notification&) { openShortcutsConfig(); });
    launchObservers << center.addObserver(QStringLiteral("OpenSettings"), this,
                                          [this](const Notification&) { openSettings(); });
    launchObservers << center.addObserver(QStringLiteral("StartVoiceFromDashboard"), this,
                                          [this](const Notification&) { handleStartVoiceFromDashboard(); });
    launchObservers << center.addObserver(QStringLiteral("OpenShortcutsFromDashboard"), this,
                                          [this](const Notification&) { handleOpenShortcutsFromDashboard(); });
}

void AppDelegate::installRespondCallbacks()
{
    const QPointer<AppDelegate> weak(this);
    RespondController& respond = RespondController::shared();
    respond.onShowRecording = [weak] {
        if (!weak || !weak->voiceInputWindow)
            return;
        weak->voiceInputWindow->showRecording(true);
        NotchManager::shared().showRecording();
    };
    respond.onShowThinking = [] {};
    respond.onHide = [weak] {
        if (weak && weak->voiceInputWindow)
            weak->voiceInputWindow->showDormant();
    };
    respond.onShowError = [weak](const QString& message) {
        if (!weak)
            return;
        VoiceInputService::shared().resetState();
        VoiceInputService::shared().cleanupRecordingFile();
        if (weak->voiceInputWindow)
            weak->voiceInputWindow->showError(message);
    };
}

// --- onboarding ---

void AppDelegate::showOnboarding()
{
    setActivationPolicy(ActivationPolicy::regular);
    CreditsService::shared().setCredits(10.0);
    registerOnboardingObservers();
    if (onboardingWindow) {
        onboardingWindow->orderOut();
        onboardingWindow->deleteLater();
    }
    auto* window = new OnboardingWindow(this);
    onboardingWindow = window;
    const QPointer<AppDelegate> weak(this);
    window->viewModel().onComplete = [weak] {
        if (weak)
            weak->finishOnboarding();
    };
    window->show();
}

void AppDelegate::registerOnboardingObservers()
{
    removeOnboardingObservers();
    NotificationCenter& center = *env().notificationCenter;
    onboardingObservers << center.addObserver(startOnboardingVoiceInput, this,
                                              [this](const Notification&) { handleStartOnboardingVoiceInput(); });
    onboardingObservers << center.addObserver(stopOnboardingVoiceInput, this,
                                              [this](const Notification&) { handleStopOnboardingVoiceInput(); });
    onboardingObservers << center.addObserver(showTevuMenuFromOnboarding, this, [this](const Notification& n) {
        handleShowTevuMenuFromOnboarding(n);
    });
}

void AppDelegate::removeOnboardingObservers()
{
    for (quint64 token : std::as_const(onboardingObservers))
        env().notificationCenter->removeObserver(token);
    onboardingObservers.clear();
}

void AppDelegate::finishOnboarding()
{
    removeOnboardingObservers();
    isOnboardingVoiceTest = false;
    VoiceModeManager::shared().overrideModeId.reset();
    CreditsService::shared().setCredits(0.0);
    if (onboardingWindow) {
        // Called from inside the window's own button: it goes once that call has returned.
        onboardingWindow->orderOut();
        onboardingWindow->deleteLater();
        onboardingWindow.clear();
    }
    env().preferences->setBool(hasCompletedOnboardingKey, true);
    const QPointer<AppDelegate> weak(this);
    showAccessibilityAlert([weak] {
        if (weak)
            weak->showAuthWindow();
    });
}

void AppDelegate::handleStartOnboardingVoiceInput()
{
    log(QStringLiteral("Received StartOnboardingVoiceInput notification"));
    isOnboardingVoiceTest = true;
    OpenAIService::shared().isOnboardingMode = true;
    applyOnboardingVoiceMode();
    startVoiceInput();
}

void AppDelegate::handleStopOnboardingVoiceInput()
{
    log(QStringLiteral("Received StopOnboardingVoiceInput notification"));
    stopVoiceInputAndTranscribe();
}

void AppDelegate::handleShowTevuMenuFromOnboarding(const Notification& notification)
{
    log(QStringLiteral("Received ShowTevuMenuFromOnboarding notification"));
    const QVariant selected = notification.userInfo.value(QStringLiteral("selectedText"));
    if (selected.typeId() != QMetaType::QString)
        return;
    const QString text = selected.toString();
    log(QStringLiteral("Selected text: ") + excerpt(text));
    showOnboardingBubble(text);
}

void AppDelegate::applyOnboardingVoiceMode()
{
    VoiceModeManager& modes = VoiceModeManager::shared();
    const qint64 tab = env().preferences->intValue(onboardingDictationTabKey);
    if (tab == 2)
        modes.overrideModeId = QStringLiteral("formal");
    else if (tab == 1)
        modes.overrideModeId = QStringLiteral("mail");
    else
        modes.overrideModeId.reset();
    log(QStringLiteral("🎯 Onboarding voice mode: ") + modes.currentMode().name + QStringLiteral(" (tab: ")
        + QString::number(tab) + QStringLiteral(")"));
}

// --- sign-in ---

void AppDelegate::showAuthWindow()
{
    if (authWindow)
        authWindow->hide();
    authWindow.reset();
    setActivationPolicy(ActivationPolicy::regular);
    authWindow = std::make_unique<AuthWindow>();
    const QPointer<AppDelegate> weak(this);
    authWindow->onAuthSuccess = [weak] {
        if (!weak)
            return;
        // The window has hidden itself and is still inside its own callback: let it go on a later turn.
        if (weak->authWindow)
            weak->authWindow.release()->deleteLater();
        weak->startMainApp();
    };
    authWindow->show();
}

// --- the running application ---

void AppDelegate::startMainApp()
{
    setActivationPolicy(ActivationPolicy::accessory);
    setupStatusBar();

    const QPointer<AppDelegate> weak(this);
    selectionEngine.reset();
    selectionEngine = std::make_unique<SelectionEngine>(
        [weak] { return weak && weak->isBubbleVisible(); },
        [weak](const QString& text) {
            if (weak)
                weak->showBubble(text);
        });
    // The bubble's panel is built once the start is over, so that the first selection only fills and places it.
    env().scheduler->after(bubblePreparationDelay, this, [] { BubbleWindow::prepare(); });

    InputMonitor& input = *env().platform->inputMonitor;
    // A second start (after signing out and in again) replaces the first one's monitor instead of adding one.
    if (mouseDownMonitor)
        input.removeMonitor(*mouseDownMonitor);
    mouseDownMonitor = input.addGlobalMonitor(InputEventKind::leftMouseDown | InputEventKind::rightMouseDown,
                                              [weak](const InputEvent&) {
                                                  if (weak)
                                                      weak->orderOutBubble();
                                              });

    if (env().platform->accessibility->isProcessTrusted()) {
        setupGlobalHotkey();
    } else {
        showAccessibilityAlert();
        startAccessibilityPolling();
        // The alert's prompt switched the desktop's accessibility on: the next poll installs the key monitors,
        // and tevu says it runs once Ctrl+Space is its own.
        if (env().platform->accessibility->isProcessTrusted())
            keyMonitorsPending = true;
    }

    wireVoiceServiceCallbacks();
    createVoiceInterface();
    NotificationService::shared().scheduleNotifications();
    ReminderAlarms::shared().armPending();
    ClipboardHistoryService::shared().startMonitoring();
    SnippetManager::shared().startGlobalMonitoring();
    // The application index is built on its worker from now on, so that the bar's first query finds it, and
    // the bar's windows are made ahead, so that the first Ctrl+Space opens it as fast as the later ones.
    AppLaunchService::shared();
    env().scheduler->after(commandBarPreparationDelay, this, [] { SpotlightWindow::prepare(); });
    OpenAIService::shared().prefetchGroqKey();

    env().scheduler->after(std::chrono::seconds(5), this, [weak] {
        UpdateService::shared().checkForUpdates([weak](const auto& update, const auto&) {
            if (!weak || !update)
                return;
            if (weak->statusMenu)
                weak->statusMenu->showUpdateAvailable(*update);
        });
    });
}

void AppDelegate::createVoiceInterface()
{
    VoiceInputService& engine = VoiceInputService::shared();
    const QPointer<AppDelegate> weak(this);
    // The pill's window (the first Qt Quick scene of the start) is built once the key monitors are in, which
    // it would otherwise hold back; until then the pill keeps its layouts for it.
    VoiceInputWindow::Setup setup;
    setup.panelLater = true;
    voiceInputWindow = std::make_unique<VoiceInputWindow>(std::move(setup));
    env().scheduler->after(keyMonitorDelay, this, [weak] {
        if (weak && weak->voiceInputWindow)
            weak->voiceInputWindow->preparePanel();
    });
    voiceInputWindow->audioMeter = &engine.audioMeter();
    voiceInputWindow->onStandbyCancel = [weak] {
        if (weak)
            weak->cancelStandbyMode();
    };
    voiceInputWindow->onStandbyStop = [weak] {
        if (weak)
            weak->stopStandbyMode();
    };
    voiceInputWindow->onHoverClick = [weak] {
        if (weak)
            weak->startStandbyMode();
    };

    NotchManager& notch = NotchManager::shared();
    notch.notchPanel = nullptr;
    notchOverlayPanel = std::make_unique<NotchOverlayWindow>(notch);
    notch.notchPanel = notchOverlayPanel.get();
    notch.bind(engine.audioMeter());
}

// --- Accessibility trust ---

void AppDelegate::startAccessibilityPolling()
{
    accessibilityCheckTimer.cancel();
    accessibilityCheckTimer = env().scheduler->every(std::chrono::seconds(1), this, [this] { checkAccessibilityTrust(); });
}

void AppDelegate::checkAccessibilityTrust()
{
    if (!env().platform->accessibility->isProcessTrusted())
        return;
    accessibilityCheckTimer.cancel();
    accessibilityCheckTimer = {};
    log(QStringLiteral("Accessibility granted, setting up global hotkey..."));
    setupGlobalHotkey();
}

void AppDelegate::showAccessibilityAlert(std::function<void()> then)
{
    if (env().platform->accessibility->promptForTrust()) {
        if (then)
            then();
        return;
    }
    openAlert(QMessageBox::NoIcon, accessibilityAlertTitle, accessibilityAlertText, {QStringLiteral("OK")},
              [then = std::move(then)](int) {
                  if (then)
                      then();
              });
}

void AppDelegate::showMicrophonePermissionAlert()
{
    SoundEffect::play(SoundEffect::stopError);
    const QPointer<AppDelegate> weak(this);
    openAlert(QMessageBox::Warning, microphoneAlertTitle, microphoneAlertText,
              {QStringLiteral("Open Settings"), QStringLiteral("Cancel")}, [weak](int chosen) {
                  // Linux has no per-application microphone permission to open; the microphone card of
                  // tevu's Home tab chooses the microphone.
                  if (chosen == 0 && weak)
                      weak->openSettingsWithTab(SettingsTab::general);
              });
}

// --- a second start of tevu ---

void AppDelegate::reopen()
{
    log(QStringLiteral("Another start of tevu asked this one to show itself"));
    if (authWindow) {
        authWindow->show();
        return;
    }
    if (onboardingWindow) {
        // Closed with its close button, the onboarding is still unfinished: it comes back where it was.
        onboardingWindow->show();
        return;
    }
    openSettingsWithTab(SettingsTab::general);
}

}  // namespace tevu
