#pragma once

#include <QtGlobal>

#include <set>

namespace tevu {

// The clipboard history of the command bar. For now it only keeps the registrations of tevu's own
// pasteboard writes (text insertion lends the pasteboard, the selection engine copies through it), so that
// the history's poller never records tevu's temporary contents. Main thread.
class ClipboardHistoryService {
public:
    static ClipboardHistoryService& shared();

    // Change counts of our own writes that the poller has not met yet; at most 16.
    std::set<qint64> ignoredChangeCounts;

    // Registers a pasteboard change count as a write of our own. When the set then holds more than 16
    // counts, only the 8 highest stay.
    void ignoreChangeCount(qint64 changeCount);

    static constexpr size_t maxIgnoredChangeCounts = 16;
    static constexpr size_t keptIgnoredChangeCounts = 8;
};

}  // namespace tevu
