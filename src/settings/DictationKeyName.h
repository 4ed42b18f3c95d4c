#pragma once

#include <QString>

namespace tevu {

class Preferences;

// The name a user knows the dictation key by ("Right Ctrl"), for texts that tell which key to press: on
// Linux the product's Fn key is the key chosen under "tevu_dictation_key" (an X11 keysym name).
namespace dictationkey {
inline const QString preferenceKey = QStringLiteral("tevu_dictation_key");
inline const QString defaultKeysym = QStringLiteral("Control_R");

// "Control_R" gives "Right Ctrl", "ISO_Level3_Shift" "AltGr"; a keysym not in the table is shown as it is
// named, with spaces for underscores.
QString displayName(const QString& keysymName);
QString displayName(const Preferences& preferences);
}  // namespace dictationkey

}  // namespace tevu
