#pragma once

#include "platform/RunningApplications.h"

#include <QList>

namespace tevu {

// The running applications as a test describes them. Force-terminating one removes it from the list
// (unless the test says it refuses) and records its id.
class FakeRunningApplications final : public RunningApplications {
    Q_OBJECT

public:
    QList<RegularApplication> regularApplications(int iconSize) override;

    // Adds an application with the given process id and name (empty for none).
    void add(qint64 pid, const QString& name, const QString& bundleIdentifier = {}, const QImage& icon = {},
             const QString& windowTitle = {});

    QList<RegularApplication> applications;
    QList<qint64> terminated;
    // Processes that do not let themselves be signalled (another user's).
    QList<qint64> refusing;
    int lastIconSize = 0;
};

}  // namespace tevu
