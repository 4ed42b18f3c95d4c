#pragma once

#include <QString>

#include <array>

namespace tevu {

// The three short cues of dictation and voice errors. They are decoded into memory once at launch
// (preloadAll) and played through one shared engine, so that a cue starts at once when a key goes down:
//
//     SoundEffect::play(SoundEffect::start);
//
// A play does nothing while "voiceSoundMuted" is true, when the cue could not be loaded, or while the
// same cue is still sounding (two plays within its length sound once). Main thread only.
class SoundEffect {
public:
    enum Value { start, stopError, pasteFinal };
    static constexpr std::array<Value, 3> allCases{start, stopError, pasteFinal};

    // The resource name: "tevu_start", "tevu_stop_error", "tevu_paste_final".
    static QString rawValue(Value effect);

    // The preference that silences every cue (absent reads as false).
    static inline const QString mutedKey = QStringLiteral("voiceSoundMuted");

    // Loads the three cues, follows the engine's configuration changes and starts the engine. Once, at launch.
    static void preloadAll();
    static void play(Value effect);

    // The steps behind the two above.
    static void preload(Value effect);
    static void reconnectAndStart();

    // Where the "<name>.wav" resources are read: the app's own ":/sounds" unless a test says otherwise.
    static void setResourceFolder(const QString& folder);
};

}  // namespace tevu
