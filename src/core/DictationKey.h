#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>

class QObject;

namespace tevu {

class Preferences;

// The key that plays the product's Fn key: the Fn key never reaches X11, so the user chooses another key
// in the settings, stored under "tevu_dictation_key" as an X11 keysym name (default Right Ctrl). Texts that
// tell which key to press name it as a user knows it ("Right Ctrl").
namespace dictationkey {
inline const QString preferenceKey = QStringLiteral("tevu_dictation_key");
inline const QString defaultKeysym = QStringLiteral("Control_R");

// The keys the settings offer, in the order they are listed: keys that type nothing and that few
// programs use in chords of their own.
QList<QString> choices();

// The keysym name stored, or the default when nothing (or only blanks) is stored.
QString keysym(const Preferences& preferences);

// "Control_R" gives "Right Ctrl", "ISO_Level3_Shift" "AltGr"; a keysym not in the table is shown as it is
// named, with spaces for underscores; blanks name the default key.
QString displayName(const QString& keysymName);
QString displayName(const Preferences& preferences);
// The name of the key chosen in the current Environment's preferences; the default's without one.
QString currentName();
// Its keysym name, likewise.
QString currentKeysym();

// Runs `changed` whenever the stored choice changes, while `context` lives.
QMetaObject::Connection follow(Preferences& preferences, QObject* context, std::function<void()> changed);
}  // namespace dictationkey

}  // namespace tevu
