#pragma once

#include <QColor>

namespace tevu {

enum class ColorScheme { light, dark };

// The eight colours of the command bar and its suggestion list in the desktop's light or dark appearance.
// The light ones are the design kit's tokens of the same values; the dark ones belong to the bar alone.
struct SpotlightPalette {
    QColor card;        // fill of the bar and the list
    QColor line;        // outlines of the surface, the chip and the badge
    QColor ink;         // the typed text, the chip's name, row titles
    QColor muted;       // placeholder, the chip's close mark, subtitles, badge text
    QColor chipBg;      // fill of the engine chip
    QColor selectedBg;  // behind the highlighted row
    QColor badgeBg;     // fill of the category badge
    QColor hintBg;      // behind key hints

    static SpotlightPalette forColorScheme(ColorScheme scheme);

    bool operator==(const SpotlightPalette&) const = default;
};

}  // namespace tevu
