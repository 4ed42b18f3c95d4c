#pragma once

#include "platform/Pasteboard.h"

#include <memory>
#include <optional>

namespace tevu {

// A snapshot of every item on a pasteboard (every format with its bytes), plus the change count of tevu's
// own temporary write over it. It can lend the pasteboard (write a text over it), mark the current contents
// as tevu's own, and put the snapshot back, but only if nobody touched the pasteboard after tevu's own
// write. A plain value: copies are independent. Main thread.
//
// A snapshot taken while the pasteboard still holds an earlier lent write of ours (a second paste within a
// second of the first) holds the contents that write borrowed from, never tevu's own temporary text: every
// restore then gives the user back what they had.
struct ClipboardBackup {
    QList<PasteboardItem> items;
    // Set right after tevu wrote to the pasteboard (lend) or declared its contents its own (markLent);
    // restore acts only while the pasteboard's change count still equals it.
    std::optional<qint64> lentChangeCount;
    // The pasteboard it belongs to: the general one unless captured from another.
    std::shared_ptr<Pasteboard> pasteboard;

    // Every item of the general pasteboard (or of the one given).
    static ClipboardBackup capture();
    static ClipboardBackup capture(std::shared_ptr<Pasteboard> pasteboard);

    // Clears the pasteboard and writes text as plain text; remembers the new change count.
    void lend(const QString& text);
    // The pasteboard now holds what tevu made another application write (a simulated copy).
    void markLent();
    // Puts the snapshot back, unless the pasteboard changed after tevu's last own write or mark.
    void restore() const;
};

}  // namespace tevu
