#pragma once

#include <QString>

namespace tevu {

class Preferences;

// A stored preference that no longer decodes (a damaged file, a value written by a future version) is
// the user's data: it is moved out of the way, into a file beside the preferences, and never overwritten
// by the next save. Returns the file it went to, or an empty text when it could not be written (the value
// then stays where it was). Either way one log line says what happened.
QString moveUnreadableValueAside(Preferences& defaults, const QString& key);

}  // namespace tevu
