#include "WebEngineSetup.h"

#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace tevu {

void prepareWebEngine()
{
    QtWebEngineQuick::initialize();
}

}  // namespace tevu
