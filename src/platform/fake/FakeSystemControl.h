#pragma once

#include "platform/SystemControl.h"

#include <QList>

#include <atomic>
#include <map>

namespace tevu {

// Records the actions asked for and answers each later with the failure the test set for it (none: done).
// The clean-up's folders are the test's; nothing outside them is touched.
class FakeSystemControl final : public SystemControl {
    Q_OBJECT

public:
    void perform(SystemAction action, Done done) override;
    QList<CleanableFolder> cleanableFolders() const override { return folders; }
    ResolverFlush flushResolverCache() override;

    QList<SystemAction> performed;
    std::map<SystemAction, QString> failures;
    QList<CleanableFolder> folders;
    // What the resolver flush answers; read on the clean-up's thread.
    ResolverFlush resolverAnswer{true, std::nullopt};
    std::atomic<int> resolverFlushes{0};
};

}  // namespace tevu
