#include "ClipboardHistoryService.h"

#include "core/Shared.h"

#include <iterator>

namespace tevu {

ClipboardHistoryService& ClipboardHistoryService::shared()
{
    return sharedInstance<ClipboardHistoryService>();
}

void ClipboardHistoryService::ignoreChangeCount(qint64 changeCount)
{
    ignoredChangeCounts.insert(changeCount);
    // Counts the poller never met (another change came first) would otherwise stay forever.
    if (ignoredChangeCounts.size() > maxIgnoredChangeCounts) {
        auto firstKept = ignoredChangeCounts.end();
        std::advance(firstKept, -std::ptrdiff_t(keptIgnoredChangeCounts));
        ignoredChangeCounts.erase(ignoredChangeCounts.begin(), firstKept);
    }
}

}  // namespace tevu
