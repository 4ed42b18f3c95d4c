#include "VoiceInterface.h"

#include "NoAudioNoticeWindow.h"
#include "NotchManager.h"
#include "NotchOverlayWindow.h"
#include "VoiceInputWindow.h"
#include "app/AppDelegateSeams.h"
#include "voice/DictationCorrectionLearner.h"
#include "voice/VoiceInputService.h"

namespace tevu {

VoiceInterface::VoiceInterface(VoiceInputService& engine) : engine(engine)
{
    NotchManager& notch = NotchManager::shared();
    overlay = std::make_unique<NotchOverlayWindow>(notch);
    notch.notchPanel = overlay.get();
    notch.bind(engine.audioMeter());

    VoiceInputWindow::Setup setup;
    setup.engine = &engine;
    setup.notch = &notch;
    recordingPill = std::make_unique<VoiceInputWindow>(setup);
    recordingPill->audioMeter = &engine.audioMeter();
    recordingPill->onStandbyCancel = [] { appdelegate::cancelStandbyMode(); };
    recordingPill->onStandbyStop = [] { appdelegate::stopStandbyMode(); };
    recordingPill->onHoverClick = [] { appdelegate::startStandbyMode(); };

    VoiceInputWindow* pill = recordingPill.get();
    // A new recording ends the watch of the last pasted dictation: later edits are not corrections of it.
    engine.onStart = [] { DictationCorrectionLearner::shared().evaluatePending(); };
    engine.onCaptureReady = [pill, &notch] {
        pill->markCaptureReady();
        notch.markCaptureReady();
    };
    engine.onDeviceChanged = [pill](const QString& name) { pill->showDeviceChange(name); };
    // The engine follows a device change with the migration: the recording shows again, on the same choice
    // of pill or notch.
    engine.onDeviceMigrated = [pill] { pill->showRecording(false); };
}

VoiceInterface::~VoiceInterface()
{
    engine.onStart = nullptr;
    engine.onCaptureReady = nullptr;
    engine.onDeviceChanged = nullptr;
    engine.onDeviceMigrated = nullptr;
    NotchManager::shared().notchPanel = nullptr;
}

void VoiceInterface::showNoAudioNotice()
{
    NoAudioNoticeWindow::show(recordingPill->frame(), [] { appdelegate::openSettingsWithTab(0); });
}

}  // namespace tevu
