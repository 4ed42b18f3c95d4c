/*
 * Dark means window colour lightness below 128, on Qt's 0–255 scale.
 */
#include "Appearance.h"

#include <QGuiApplication>
#include <QPalette>

namespace tevu {

bool isDarkAppearance()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace tevu
