/*
 * Keeps the three permission flags the page binds to. They are read from the platform at once and
 * then every second once startPermissionPolling runs, and again 2000 after an accessibility or
 * screen-recording request. Every write goes through set, which emits changed only on a
 * difference. leave() cancels both timers and sets left, which every later scheduling path and the
 * microphone answer check.
 */
#include "PermissionsPageModel.h"

#include "app/AppDelegate.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/Accessibility.h"
#include "platform/AudioDevices.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"
#include "services/Alerts.h"

#include <QPointer>

namespace tevu {

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
}  // namespace

PermissionsPageModel::PermissionsPageModel(OnboardingViewModel& viewModel) : viewModel(viewModel)
{
    explainAccessibility = [] {
        showOkAlert(QMessageBox::NoIcon, AppDelegate::accessibilityAlertTitle, AppDelegate::accessibilityAlertText);
    };
}

PermissionsPageModel::~PermissionsPageModel()
{
    // Cancelling here too covers a model destroyed without leave() having been called.
    leave();
}

void PermissionsPageModel::leave()
{
    poll.cancel();
    recheck.cancel();
    left = true;
}

void PermissionsPageModel::set(bool mic, bool ax, bool screen)
{
    // Returning on no change keeps the one-second poll silent while nothing changes.
    if (mic == microphone && ax == accessibility && screen == screenRecording)
        return;
    microphone = mic;
    accessibility = ax;
    screenRecording = screen;
    Q_EMIT changed();
}

void PermissionsPageModel::checkPermissions()
{
    // A platform without one of the services counts that permission as not granted.
    const Platform& platform = *env().platform;
    // Every flag is assigned on every check: a permission withdrawn while the page is shown turns back.
    set(platform.audioDevices && platform.audioDevices->microphoneAuthorization() == MicrophoneAuthorization::Authorized,
        platform.accessibility && platform.accessibility->isProcessTrusted(),
        platform.screenCapture && platform.screenCapture->isScreenCaptureAllowed());
}

void PermissionsPageModel::startPermissionPolling()
{
    if (left)
        return;
    checkPermissions();
    // The immediate check always runs, but the poll starts only once, so repeated calls don't
    // stack timers.
    if (poll.isActive())
        return;
    poll = env().scheduler->every(pollInterval, this, [this] {
        checkPermissions();
        // The poll ends once all three are granted; a later withdrawal is then seen only on the
        // next startPermissionPolling or recheck.
        if (allPermissionsGranted())
            poll.cancel();
    });
}

void PermissionsPageModel::recheckLater()
{
    // At most one recheck is pending: a second request within recheckDelay pushes it back.
    recheck.cancel();
    if (left)
        return;
    recheck = env().scheduler->after(recheckDelay, this, [this] { checkPermissions(); });
}

void PermissionsPageModel::requestMicrophonePermission()
{
    log(QStringLiteral("Requesting microphone permission..."));
    AudioDevices* devices = env().platform->audioDevices.get();
    if (!devices)
        return;
    switch (devices->microphoneAuthorization()) {
    // Denied or restricted access is not prompted again here; the microphone settings pane opens
    // instead.
    case MicrophoneAuthorization::Restricted:
    case MicrophoneAuthorization::Denied:
        log(QStringLiteral("Opening System Preferences for microphone"));
        env().platform->workspace->openSettingsPane(SettingsPane::microphone);
        break;
    case MicrophoneAuthorization::Authorized:
        set(true, accessibility, screenRecording);
        log(QStringLiteral("Microphone already authorized"));
        break;
    case MicrophoneAuthorization::NotDetermined: {
        const QPointer<PermissionsPageModel> weak(this);
        devices->requestMicrophoneAccess([weak](bool granted) {
            // The answer may come on any thread.
            env().scheduler->after(Duration(0), weak.data(), [weak, granted] {
                // The answer is dropped if the page was deleted or left meanwhile; the other two
                // flags keep their values.
                if (!weak || weak->left)
                    return;
                weak->set(granted, weak->accessibility, weak->screenRecording);
                log(QStringLiteral("Microphone permission granted: ") + boolText(granted));
            });
        });
        break;
    }
    }
}

void PermissionsPageModel::requestAccessibilityPermission()
{
    log(QStringLiteral("Requesting accessibility permission..."));
    Accessibility& ax = *env().platform->accessibility;
    if (ax.isProcessTrusted()) {
        set(microphone, true, screenRecording);
        log(QStringLiteral("Accessibility already granted"));
        return;
    }
    const bool enabled = ax.promptForTrust();
    log(QStringLiteral("Accessibility prompt shown, enabled: ") + boolText(enabled));
    // The explanation shows only when the prompt reports not enabled; either way a recheck follows
    // after recheckDelay.
    if (!enabled && explainAccessibility)
        explainAccessibility();
    recheckLater();
}

void PermissionsPageModel::requestScreenRecordingPermission()
{
    log(QStringLiteral("Requesting screen recording permission..."));
    ScreenCapture& capture = *env().platform->screenCapture;
    if (capture.isScreenCaptureAllowed()) {
        set(microphone, accessibility, true);
        log(QStringLiteral("Screen recording already granted"));
        return;
    }
    // X11 has nothing to ask: the check is tried again, in case the display now lets us read it.
    log(QStringLiteral("Screen recording prompt shown, result: ") + boolText(capture.isScreenCaptureAllowed()));
    recheckLater();
}

void PermissionsPageModel::openPrivacySettings()
{
    env().platform->workspace->openSettingsPane(SettingsPane::privacy);
}

void PermissionsPageModel::back()
{
    viewModel.previousPage();
}

void PermissionsPageModel::continueClicked()
{
    // Continue does nothing until all three permissions are granted.
    if (allPermissionsGranted())
        viewModel.nextPage();
}

}  // namespace tevu
