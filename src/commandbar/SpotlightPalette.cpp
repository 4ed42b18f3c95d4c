/*
 * Chooses the command bar's eight colours for a scheme: dark uses fixed values, mostly translucent
 * white over a near-black card, while light uses opaque whites and greys.
 */
#include "SpotlightPalette.h"

namespace tevu {

namespace {

QColor white(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

}  // namespace

SpotlightPalette SpotlightPalette::forColorScheme(ColorScheme scheme)
{
    if (scheme == ColorScheme::dark) {
        return {QColor::fromRgbF(0.108f, 0.117f, 0.137f), white(0.09), QColor::fromRgbF(0.925f, 0.933f, 0.941f),
                white(0.48), white(0.07), white(0.08), white(0.06), white(0.06)};
    }
    // One grey fills the chip, the highlighted row and the key hints.
    const QColor surface(247, 248, 250);
    return {QColor(255, 255, 255), QColor(229, 231, 235), QColor(13, 17, 23), QColor(107, 114, 128),
            surface, surface, QColor(255, 255, 255), surface};
}

}  // namespace tevu
