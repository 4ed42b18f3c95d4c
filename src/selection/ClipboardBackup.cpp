/*
 * Remembers, per pasteboard, what tevu's latest lent write covered, so a capture taken while that
 * write is still current copies the earlier snapshot instead of tevu's own text. lend and markLent
 * record the change count and tell the clipboard history to ignore it; restore writes the snapshot
 * back only while that count is unchanged.
 */
#include "ClipboardBackup.h"

#include "commandbar/providers/ClipboardHistoryService.h"
#include "core/Environment.h"
#include "core/Shared.h"
#include "platform/Platform.h"

#include <map>

namespace tevu {

namespace {

// What each pasteboard held before tevu's latest lent write over it, for as long as that write is current.
struct LentContents {
    struct Entry {
        qint64 changeCount = 0;
        QList<PasteboardItem> items;
    };
    // Keyed by the pasteboard's address; each lend or mark replaces that pasteboard's entry, and a
    // moved change count makes it stale.
    std::map<const Pasteboard*, Entry> entries;
};

LentContents& lentContents()
{
    return sharedInstance<LentContents>();
}

// The clipboard history watches the general pasteboard only.
void announce(const Pasteboard& pasteboard, qint64 changeCount)
{
    if (&pasteboard == env().platform->pasteboard.get())
        ClipboardHistoryService::shared().ignoreChangeCount(changeCount);
}

void remember(const ClipboardBackup& backup)
{
    lentContents().entries[backup.pasteboard.get()] = {*backup.lentChangeCount, backup.items};
}

}  // namespace

ClipboardBackup ClipboardBackup::capture()
{
    return capture(env().platform->pasteboard);
}

ClipboardBackup ClipboardBackup::capture(std::shared_ptr<Pasteboard> pasteboard)
{
    ClipboardBackup backup;
    backup.pasteboard = std::move(pasteboard);
    const auto lent = lentContents().entries.find(backup.pasteboard.get());
    // Example: a lend left count 7; a capture at count 7 reuses the user's items, while at count 8
    // someone wrote since, so it takes a new snapshot.
    if (lent != lentContents().entries.end() && lent->second.changeCount == backup.pasteboard->changeCount())
        backup.items = lent->second.items;
    else
        backup.items = backup.pasteboard->snapshot();
    return backup;
}

void ClipboardBackup::lend(const QString& text)
{
    pasteboard->clearContents();
    lentChangeCount = pasteboard->setString(text);
    announce(*pasteboard, *lentChangeCount);
    remember(*this);
}

void ClipboardBackup::markLent()
{
    lentChangeCount = pasteboard->changeCount();
    announce(*pasteboard, *lentChangeCount);
    remember(*this);
}

void ClipboardBackup::restore() const
{
    // Nothing happens when this backup never lent, or when the count moved on, so a newer copy by
    // the user is left in place.
    if (!lentChangeCount || pasteboard->changeCount() != *lentChangeCount)
        return;
    pasteboard->clearContents();
    // An empty snapshot leaves the pasteboard cleared.
    if (!items.isEmpty())
        pasteboard->write(items);
    // The count after the restore is announced so the history does not record the restored
    // contents as a new copy.
    announce(*pasteboard, pasteboard->changeCount());
}

}  // namespace tevu
