#pragma once

#include <QString>

namespace tevu::later {

// The neighbour of the hub that a later part of tevu builds: the command bar. Until it exists the function
// says "<name> is not available yet" and does nothing else.

// SpotlightWindow: shows the command bar (a new one, or the visible one reset).
void showSpotlightWindow();

}  // namespace tevu::later
