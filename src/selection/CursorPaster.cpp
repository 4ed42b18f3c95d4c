#include "CursorPaster.h"

#include "core/Environment.h"
#include "core/Shared.h"
#include "platform/Accessibility.h"
#include "platform/KeySynth.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "selection/SyntheticChords.h"

#include <QCoreApplication>
#include <QThread>

namespace tevu {

namespace {

struct PasterState {
    std::optional<ClipboardBackup> pendingLentBackup;
};

constexpr Duration messagingTimeout{350};
constexpr Duration readPoll{50};

bool axInsertEnabled()
{
    const PreferenceValue value = env().preferences->value(CursorPaster::axInsertEnabledKey);
    const bool* enabled = std::get_if<bool>(&value);
    return !enabled || *enabled;
}

void assertMainThread()
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

// Whether the backup's lent text is still on its pasteboard and nobody has asked for it yet.
bool lentAndUnread(const ClipboardBackup& backup)
{
    return backup.lentChangeCount && backup.pasteboard->changeCount() == *backup.lentChangeCount
           && backup.pasteboard->readCount() == 0;
}

// Restores once the target has read one of the lent texts (X11 hands it over only when asked), or once
// it has had readWaitLimit to do so.
void restoreWhenRead(QList<ClipboardBackup> backups, Duration waited)
{
    const bool someLent = std::any_of(backups.begin(), backups.end(), [](const ClipboardBackup& b) {
        return b.lentChangeCount && b.pasteboard->changeCount() == *b.lentChangeCount;
    });
    const bool noneRead = std::all_of(backups.begin(), backups.end(), [](const ClipboardBackup& b) {
        return !b.lentChangeCount || b.pasteboard->changeCount() != *b.lentChangeCount || lentAndUnread(b);
    });
    if (someLent && noneRead && waited < CursorPaster::readWaitLimit) {
        env().scheduler->after(readPoll, [backups, waited] { restoreWhenRead(backups, waited + readPoll); });
        return;
    }
    for (const ClipboardBackup& backup : backups)
        backup.restore();
}

}  // namespace

std::optional<ClipboardBackup>& CursorPaster::pendingLentBackup()
{
    return sharedInstance<PasterState>().pendingLentBackup;
}

QString CursorPaster::normalized(const QString& text)
{
    return text.simplified();
}

void CursorPaster::lendClipboard(const QString& text)
{
    assertMainThread();
    ClipboardBackup backup = ClipboardBackup::capture();
    backup.lend(text);
    pendingLentBackup() = std::move(backup);
}

void CursorPaster::paste(const QString& text)
{
    assertMainThread();
    if (axInsertEnabled() && insertViaAccessibility(text)) {
        if (pendingLentBackup())
            pendingLentBackup()->restore();
        pendingLentBackup().reset();
        return;
    }
    ClipboardBackup backup = pendingLentBackup() ? *pendingLentBackup() : ClipboardBackup::capture();
    pendingLentBackup().reset();
    if (backup.pasteboard->string() != std::optional<QString>(text))
        backup.lend(text);
    pasteThroughPasteboard(text, std::move(backup));
}

void CursorPaster::pasteThroughPasteboard(const QString& text, ClipboardBackup backup)
{
    // What the target is (its questions to the desktop take a few milliseconds) is settled during the delay,
    // not after it: the chord goes out when the delay is over.
    const Duration began = env().scheduler->now();
    const LentPaste lent = lendForChord(text, std::move(backup));
    const Duration left = std::max(Duration(0), pasteDelay - (env().scheduler->now() - began));
    env().scheduler->after(left, [lent] { typeChord(lent, restoreDelay); });
}

void CursorPaster::pasteLentText(const QString& text, ClipboardBackup backup, Duration restoreAfter)
{
    typeChord(lendForChord(text, std::move(backup)), restoreAfter);
}

CursorPaster::LentPaste CursorPaster::lendForChord(const QString& text, ClipboardBackup backup)
{
    LentPaste lent{SyntheticChords::paste, {std::move(backup)}};
    if (SyntheticChords::isTerminal(env().platform->workspace->frontmostApplication())) {
        // Terminals paste the selection with Shift+Insert (some the clipboard): lend both.
        ClipboardBackup selection = ClipboardBackup::capture(env().platform->selectionPasteboard);
        if (selection.pasteboard->string() != std::optional<QString>(text))
            selection.lend(text);
        lent.backups << selection;
        lent.chord = SyntheticChords::terminalPaste;
    }
    return lent;
}

void CursorPaster::typeChord(const LentPaste& lent, Duration restoreAfter)
{
    env().platform->keySynth->post(lent.chord, [backups = lent.backups, restoreAfter](bool) {
        env().scheduler->after(restoreAfter, [backups] { restoreWhenRead(backups, Duration(0)); });
    });
}

bool CursorPaster::insertViaAccessibility(const QString& text)
{
    Accessibility& accessibility = *env().platform->accessibility;
    if (!accessibility.isProcessTrusted())
        return false;
    const std::optional<RunningApplication> application = env().platform->workspace->frontmostApplication();
    // tevu never inserts into itself this way.
    if (!application || application->bundleIdentifier == Workspace::ownBundleIdentifier())
        return false;
    const AXResult<AccessibleElement> focused =
        accessibility.focusedElement(application->processIdentifier, messagingTimeout);
    if (!focused.value)
        return false;
    return setWholeText(*focused.value, text);
}

bool CursorPaster::insertInto(const AccessibleElement& element, const QString& text)
{
    return env().platform->accessibility->isProcessTrusted() && setWholeText(element, text);
}

bool CursorPaster::setWholeText(const AccessibleElement& element, const QString& text)
{
    Accessibility& accessibility = *env().platform->accessibility;
    const AXResult<bool> settable = accessibility.isSelectedTextSettable(element);
    if (!settable.succeeded() || !settable.value.value_or(false))
        return false;
    // Text of white space alone can never be told apart from what the field held: the paste takes it.
    if (normalized(text).isEmpty())
        return false;
    // The accessibility layer puts the text in whole or leaves the field as it was (a toolkit that took
    // only part of it, or changed it, has it taken back): on failure the paste puts it there, once.
    return accessibility.setSelectedText(element, text) == AXError::success;
}

}  // namespace tevu
