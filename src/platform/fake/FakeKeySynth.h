#pragma once

#include "platform/KeySynth.h"

#include <QList>

namespace tevu {

// Records the chords tevu types. A test plays the target application in onPost (a copy puts text on the
// pasteboard) and makes typing fail with fails.
class FakeKeySynth final : public KeySynth {
    Q_OBJECT

public:
    void post(const KeyChord& chord, Completion done) override
    {
        if (fails) {
            done(false);
            return;
        }
        posted << chord;
        if (onPost)
            onPost(chord);
        done(true);
    }

    QList<KeyChord> posted;
    std::function<void(const KeyChord&)> onPost;
    bool fails = false;
};

}  // namespace tevu
