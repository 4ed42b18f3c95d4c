#pragma once

#include "core/Scheduler.h"
#include "onboarding/OnboardingPageModel.h"

#include <QObject>

#include <functional>

namespace tevu {

class OnboardingViewModel;

// The permissions page: the microphone (granted as the capture engine reports it), accessibility (the
// input layer's trust) and screen capture, each re-read every second until all three are granted. Allow
// asks for one; Continue waits for all three. The poll and the 2 s re-checks belong to the page and stop
// when it is left.
class PermissionsPageModel : public OnboardingPageModel {
    Q_OBJECT
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY changed)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY changed)
    Q_PROPERTY(bool screenRecordingGranted READ screenRecordingGranted NOTIFY changed)
    Q_PROPERTY(bool allPermissionsGranted READ allPermissionsGranted NOTIFY changed)

public:
    static constexpr Duration pollInterval{1000};
    static constexpr Duration recheckDelay{2000};

    explicit PermissionsPageModel(OnboardingViewModel& viewModel);
    ~PermissionsPageModel() override;

    bool microphoneGranted() const { return microphone; }
    bool accessibilityGranted() const { return accessibility; }
    bool screenRecordingGranted() const { return screenRecording; }
    bool allPermissionsGranted() const { return microphone && accessibility && screenRecording; }
    bool isPolling() const { return poll.isActive(); }
    void leave() override;

    void checkPermissions();
    // The page came on screen: read the three at once, then every second until all are granted.
    Q_INVOKABLE void startPermissionPolling();
    Q_INVOKABLE void requestMicrophonePermission();
    Q_INVOKABLE void requestAccessibilityPermission();
    Q_INVOKABLE void requestScreenRecordingPermission();
    Q_INVOKABLE void openPrivacySettings();
    Q_INVOKABLE void back();
    Q_INVOKABLE void continueClicked();

    // Shows our explanation of the desktop's accessibility switch; the hub's alert unless a test sets it.
    std::function<void()> explainAccessibility;

Q_SIGNALS:
    void changed();

private:
    void set(bool mic, bool ax, bool screen);
    void recheckLater();

    OnboardingViewModel& viewModel;
    bool microphone = false;
    bool accessibility = false;
    bool screenRecording = false;
    bool left = false;
    TimerHandle poll;
    TimerHandle recheck;
};

}  // namespace tevu
