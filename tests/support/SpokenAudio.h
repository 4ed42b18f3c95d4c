#pragma once

#include <QString>

namespace tevu::test {

// A sentence spoken by espeak-ng into a 16-bit mono WAV file at `rate` (sox converts it), or an empty
// text when either program failed (the reason is printed).
QString speakToWav(const QString& folder, const QString& text, int rate = 16000,
                   const QString& name = QStringLiteral("speech.wav"));

}  // namespace tevu::test
