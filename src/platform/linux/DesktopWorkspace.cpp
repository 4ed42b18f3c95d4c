#include "DesktopWorkspace.h"

#include <QDesktopServices>

namespace tevu {

bool DesktopWorkspace::openURL(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace tevu
