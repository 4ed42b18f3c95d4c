// The process-wide capture engine, made from the current Environment. Kept apart from the engine itself so
// that the engine builds without the app's sound cues (the ThreadSanitizer build compiles only the engine).
#include "VoiceInputService.h"

#include "app/SoundEffect.h"
#include "core/Environment.h"
#include "core/Shared.h"
#include "platform/Platform.h"

namespace tevu {

VoiceInputService& VoiceInputService::shared()
{
    return sharedInstance<VoiceInputService>();
}

VoiceInputService::VoiceInputService()
    : VoiceInputService(Setup{*env().scheduler, *env().preferences, *env().paths, *env().platform->audioDevices,
                              env().platform->speechRecognizer.get(), [] { SoundEffect::play(SoundEffect::start); },
                              SerialQueue::Mode::Thread})
{
}

}  // namespace tevu
