/*
 * Builds the "kill " list from the platform's running regular applications and filters it by name.
 * Each application with a name becomes a RunningApp that keeps its process handle and window
 * title, and its icon is brought to the 20-pixel size. Every call reads the platform anew; search
 * calls runningApps and keeps the names that contain the query.
 */
#include "ProcessKillService.h"

#include "core/Environment.h"
#include "core/Shared.h"
#include "platform/Platform.h"

#include <algorithm>

namespace tevu {

ProcessKillService& ProcessKillService::shared()
{
    return sharedInstance<ProcessKillService>();
}

QList<RunningApp> ProcessKillService::runningApps()
{
    QList<RunningApp> apps;
    for (const RegularApplication& application : env().platform->runningApplications->regularApplications(iconSize)) {
        // Rows are shown and searched by name, so an application without one is skipped.
        if (application.localizedName.isEmpty())
            continue;
        RunningApp app;
        app.id = qint32(application.processIdentifier);
        app.name = application.localizedName;
        if (!application.bundleIdentifier.isEmpty())
            app.bundleIdentifier = application.bundleIdentifier;
        if (!application.icon.isNull()) {
            // An icon already at 20 × 20 is kept as it is; others are scaled keeping their aspect
            // ratio, so a 40 × 20 icon becomes 20 × 10.
            app.icon = application.icon.size() == QSize(iconSize, iconSize)
                           ? application.icon
                           : application.icon.scaled(iconSize, iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        app.app = application.process;
        app.windowTitle = application.windowTitle;
        apps << app;
    }
    // The sort is stable, so two copies of one program keep the platform's order between them and
    // stay told apart by their window titles.
    std::stable_sort(apps.begin(), apps.end(),
                     [](const RunningApp& a, const RunningApp& b) { return a.name.toLower() < b.name.toLower(); });
    return apps;
}

QList<RunningApp> ProcessKillService::search(const QString& query)
{
    const QList<RunningApp> apps = runningApps();
    if (query.isEmpty())
        return apps;
    const QString needle = query.toLower();
    QList<RunningApp> matches;
    for (const RunningApp& app : apps) {
        if (app.name.toLower().contains(needle))
            matches << app;
    }
    return matches;
}

}  // namespace tevu
