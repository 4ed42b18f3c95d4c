/*
 * Each of the four delegate operations only logs, through logNotAvailableYet, that it is not
 * available yet, and names itself; openSettingsWithTab ignores its tab.
 */
#include "AppDelegateSeams.h"

#include "core/Log.h"

namespace tevu::appdelegate {

void startStandbyMode()
{
    logNotAvailableYet(QStringLiteral("AppDelegate.startStandbyMode"));
}

void stopStandbyMode()
{
    logNotAvailableYet(QStringLiteral("AppDelegate.stopStandbyMode"));
}

void cancelStandbyMode()
{
    logNotAvailableYet(QStringLiteral("AppDelegate.cancelStandbyMode"));
}

void openSettingsWithTab(int tab)
{
    Q_UNUSED(tab);
    logNotAvailableYet(QStringLiteral("AppDelegate.openSettingsWithTab"));
}

}  // namespace tevu::appdelegate
