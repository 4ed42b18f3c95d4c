#pragma once

namespace tevu {

// Whether the desktop shows dark windows: the application palette's window colour is dark. Read afresh at
// every call, since the user may switch while tevu runs.
bool isDarkAppearance();

}  // namespace tevu
