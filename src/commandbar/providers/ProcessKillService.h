#pragma once

#include "platform/RunningApplications.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tevu {

// One running application as the command bar's "kill " rows show it.
struct RunningApp {
    qint32 id = 0;  // the process id
    QString name;
    std::optional<QString> bundleIdentifier;
    // 20 × 20.
    std::optional<QImage> icon;
    // What the callers end it with (`app->forceTerminate()`): the process as it was when listed.
    std::shared_ptr<ApplicationProcess> app;
    // The title of its window in front, which tells two running copies of one program apart; empty when
    // it has none.
    QString windowTitle = {};
};

// Lists the user's running applications for "kill ". It keeps nothing: every call lists them anew. The
// callers end the one picked through its `app`, without asking. Main thread.
class ProcessKillService {
public:
    static ProcessKillService& shared();

    // The running regular applications that have a name, sorted by name without regard to case.
    QList<RunningApp> runningApps();
    // The same, filtered to the names that contain the query (as typed, not trimmed) without regard to
    // case; an empty query keeps them all.
    QList<RunningApp> search(const QString& query);

    static constexpr int iconSize = 20;
};

}  // namespace tevu
