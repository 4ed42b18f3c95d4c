/*
 * Keeps the application list a test builds, giving each entry a process handle that can
 * force-terminate it.
 */
#include "FakeRunningApplications.h"

#include <QPointer>

namespace tevu {

namespace {
class FakeProcess final : public ApplicationProcess {
public:
    FakeProcess(FakeRunningApplications* owner, qint64 pid) : owner(owner), pid(pid) {}

    bool forceTerminate() override
    {
        // Fails with no effect once the owning list is destroyed, or when the test marks this pid
        // as refusing.
        if (!owner || owner->refusing.contains(pid))
            return false;
        owner->terminated << pid;
        // Removes every entry with this pid, so a pid added twice vanishes entirely.
        owner->applications.removeIf([this](const RegularApplication& app) { return app.processIdentifier == pid; });
        return true;
    }

private:
    QPointer<FakeRunningApplications> owner;
    qint64 pid;
};
}  // namespace

QList<RegularApplication> FakeRunningApplications::regularApplications(int iconSize)
{
    // Only recorded; the icons come back as they were added, not resized.
    lastIconSize = iconSize;
    return applications;
}

void FakeRunningApplications::add(qint64 pid, const QString& name, const QString& bundleIdentifier, const QImage& icon,
                                  const QString& windowTitle)
{
    applications << RegularApplication{pid, name, bundleIdentifier, icon, std::make_shared<FakeProcess>(this, pid),
                                       windowTitle};
}

}  // namespace tevu
