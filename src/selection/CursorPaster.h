#pragma once

#include "core/Scheduler.h"
#include "platform/Accessibility.h"
#include "platform/KeySynth.h"
#include "selection/ClipboardBackup.h"

#include <QList>
#include <QString>

#include <optional>

namespace tevu {

// Puts text at the keyboard focus of the frontmost application: through its accessibility interface when
// that works and is allowed, otherwise by lending the pasteboard, typing the paste chord 0.05 s later and
// restoring the user's pasteboard 1.0 s after that (once the target has read the text: on X11 the data
// still comes from us then). Callers either paste alone, or lend and paste the same text at once. Reports
// nothing. Main thread.
class CursorPaster {
public:
    // Absent, or not a Boolean, counts as true.
    static inline const QString axInsertEnabledKey = QStringLiteral("tevu_ax_insert_enabled");

    static constexpr Duration pasteDelay{50};
    static constexpr Duration restoreDelay{1000};
    // A target that has not read the lent text by the restore gets this much longer to do so.
    static constexpr Duration readWaitLimit{2000};

    // Snapshots the pasteboard and lends it with text, so that a paste chord from anywhere already gives
    // the text; the next paste restores this snapshot. An earlier pending snapshot is discarded.
    static void lendClipboard(const QString& text);
    static void paste(const QString& text);

    // The accessibility path alone; true when the target took the whole text (otherwise it is as it was).
    static bool insertViaAccessibility(const QString& text);
    // The same into a given element, wherever it is now (the field a text was dictated into).
    static bool insertInto(const AccessibleElement& element, const QString& text);

    // Types the paste chord for text that backup has lent on the general pasteboard (in a terminal
    // Shift+Insert, with the text lent on the selection too), and puts the user's contents back restoreAfter
    // after the chord, once the target has read the text.
    static void pasteLentText(const QString& text, ClipboardBackup backup, Duration restoreAfter);

    // Words separated by single spaces: how the inserted text is found again in a field's value.
    static QString normalized(const QString& text);

private:
    // The chord for the application in front and the backups of the pasteboards lent for it.
    struct LentPaste {
        KeyChord chord;
        QList<ClipboardBackup> backups;
    };
    static LentPaste lendForChord(const QString& text, ClipboardBackup backup);
    static void typeChord(const LentPaste& lent, Duration restoreAfter);
    static bool setWholeText(const AccessibleElement& element, const QString& text);
    static std::optional<ClipboardBackup>& pendingLentBackup();
    static void pasteThroughPasteboard(const QString& text, ClipboardBackup backup);
};

}  // namespace tevu
