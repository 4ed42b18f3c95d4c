#include "LaterNeighbours.h"

#include "core/Log.h"

namespace tevu::later {

void showSpotlightWindow()
{
    logNotAvailableYet(QStringLiteral("SpotlightWindow"));
}

}  // namespace tevu::later
