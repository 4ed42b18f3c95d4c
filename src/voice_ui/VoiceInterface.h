#pragma once

#include <memory>

namespace tevu {

class NotchOverlayWindow;
class VoiceInputService;
class VoiceInputWindow;

// The voice interface as the application delegate sets it up once at start: the notch panel bound to the
// capture engine's meter, the recording pill with its level source and its three callbacks, and the
// capture engine's callbacks that move both and end the correction learner's watch when a take starts.
// The voice gestures themselves (which key starts what) are the delegate's.
class VoiceInterface {
public:
    explicit VoiceInterface(VoiceInputService& engine);
    ~VoiceInterface();

    VoiceInputWindow& pill() { return *recordingPill; }
    NotchOverlayWindow& notchPanel() { return *overlay; }

    // A take without speech: the no-audio notice next to the pill; its "Select microphone" opens the
    // settings on their Home tab.
    void showNoAudioNotice();

private:
    VoiceInputService& engine;
    std::unique_ptr<NotchOverlayWindow> overlay;
    std::unique_ptr<VoiceInputWindow> recordingPill;
};

}  // namespace tevu
