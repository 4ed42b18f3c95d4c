/*
 * Carries a selection from gesture to callback: global mouse and key monitors schedule one
 * debounced check, which reads the focused element's selected text through accessibility and, when
 * no element is found or the read fails for a text-bearing role, falls back to a simulated copy.
 * The copy path saves and clears the user's pasteboard, posts the copy chord or takes a terminal's
 * PRIMARY selection, polls the change count, reads plain or rich text and schedules the restore.
 * isSimulatingCopy lets one copy run at a time. The brute-force modifier skips accessibility and
 * forces the copy path.
 */
#include "SelectionEngine.h"

#include "app/ShortcutManager.h"
#include "commandbar/providers/ClipboardHistoryService.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Accessibility.h"
#include "platform/KeySynth.h"
#include "platform/Platform.h"
#include "selection/RtfText.h"
#include "selection/SyntheticChords.h"
#include "services/TextWords.h"

#include <QLineF>
#include <QPointer>
#include <QStringDecoder>
#include <QTextDocumentFragment>

namespace tevu {

namespace {
const QString noPermissionLine = QStringLiteral("❌ No accessibility permission");
const QString emptySelectionLine =
    QStringLiteral("ℹ️ AX returned empty selection — nothing selected, skipping clipboard fallback");
const QString copyInFlightLine = QStringLiteral("📋 Copy simulation already in flight — skipping");
const QString copyFailedLine = QStringLiteral("❌ Failed to post Cmd+C event");
const QString forcedNoTextLine = QStringLiteral("❌ No selected text via clipboard (forced)");

// Roles whose failed selected-text read is worth a simulated copy: elements that usually hold text.
const QStringList fallbackRoles = {AXRole::webArea, AXRole::textField, AXRole::textArea, AXRole::staticText,
                                   AXRole::comboBox};

// The navigation keys that end a keyboard selection while Shift is held.
constexpr quint16 navigationKeyCodes[] = {KeyCode::leftArrow, KeyCode::rightArrow, KeyCode::downArrow,
                                          KeyCode::upArrow,   KeyCode::home,       KeyCode::end,
                                          KeyCode::pageUp,    KeyCode::pageDown};

// The symbol for the configured brute-force modifier, used only in the log line; none yields no
// symbol.
QString glyph(ShortcutManager::BruteForceModifier modifier)
{
    switch (modifier) {
    case ShortcutManager::BruteForceModifier::control:
        return QStringLiteral("⌃");
    case ShortcutManager::BruteForceModifier::option:
        return QStringLiteral("⌥");
    case ShortcutManager::BruteForceModifier::command:
        return QStringLiteral("⌘");
    case ShortcutManager::BruteForceModifier::shift:
        return QStringLiteral("⇧");
    case ShortcutManager::BruteForceModifier::none:
        break;
    }
    return {};
}

// Plain text as UTF-8, or as UTF-16 when it is no valid UTF-8 (or nothing).
QString decodePlainText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // An empty UTF-8 result also falls through, so bytes that decode to nothing get a second try
    // as UTF-16.
    if (!utf8.hasError() && !text.isEmpty())
        return text;
    QStringDecoder utf16(QStringDecoder::Utf16);
    const QString wide = utf16.decode(bytes);
    // A UTF-16 error gives an empty string, which readRichText treats as no text and moves on to
    // the next type.
    return utf16.hasError() ? QString() : wide;
}

// The clipboard that every clear, copy, poll and read in this file works on, as opposed to the
// PRIMARY selection pasteboard used for terminals.
Pasteboard& generalPasteboard()
{
    return *env().platform->pasteboard;
}
}  // namespace

SelectionEngine::SelectionEngine(std::function<bool()> isBubbleVisible, std::function<void(const QString&)> onTextSelected)
    : onTextSelected(std::move(onTextSelected)), isBubbleVisible(std::move(isBubbleVisible))
{
    startMonitoring();
}

SelectionEngine::~SelectionEngine()
{
    // The pending check is cancelled before the monitors go, so no scheduled checkSelection is
    // left for this engine.
    selectionCheckTimer.cancel();
    // Returns without removing anything when the environment, its platform or its input monitor is
    // already gone, so destruction never dereferences them.
    if (!Environment::isInstalled() || !env().platform || !env().platform->inputMonitor)
        return;
    InputMonitor& monitor = *env().platform->inputMonitor;
    // Only tokens that were actually issued are removed; an empty optional is skipped.
    for (const auto& token : {mouseUpMonitor, mouseDownMonitor, flagsMonitor, localFlagsMonitor, keyUpMonitor}) {
        if (token)
            monitor.removeMonitor(*token);
    }
}

// Compares bundle identifiers, so selections in this application's own windows are never checked
// or copied.
bool SelectionEngine::isOwnApplication(const RunningApplication& application)
{
    return application.bundleIdentifier == Workspace::ownBundleIdentifier();
}

void SelectionEngine::startMonitoring()
{
    InputMonitor& monitor = *env().platform->inputMonitor;
    // Each callback checks this guarded pointer, so an event delivered after the engine is gone
    // does nothing.
    const QPointer<SelectionEngine> self(this);
    mouseDownMonitor = monitor.addGlobalMonitor(InputEventKind::leftMouseDown | InputEventKind::rightMouseDown,
                                                [self](const InputEvent& event) {
                                                    if (!self)
                                                        return;
                                                    self->mouseDownLocation = event.location;
                                                    // Any press forgets the last reported text, so
                                                    // selecting the same words again after a new click
                                                    // is reported again; the press location is what
                                                    // handleMouseUp measures the drag from.
                                                    self->lastSelectedText.reset();
                                                });
    mouseUpMonitor = monitor.addGlobalMonitor(InputEventKind::leftMouseUp, [self](const InputEvent& event) {
        if (self)
            self->handleMouseUp(event);
    });
    keyUpMonitor = monitor.addGlobalMonitor(InputEventKind::keyUp, [self](const InputEvent& event) {
        if (self)
            self->handleKeyUp(event);
    });
    flagsMonitor = monitor.addGlobalMonitor(InputEventKind::flagsChanged, [self](const InputEvent& event) {
        if (self)
            self->handleFlagsChanged(event);
    });
    localFlagsMonitor = monitor.addLocalMonitor(InputEventKind::flagsChanged, [self](const InputEvent& event) {
        if (self)
            self->handleFlagsChanged(event);
        return true;
    });
}

// Down at (100,100) and up at (102,102) with one click is about 2.8 apart, below
// minimumDragDistance 5, and is ignored; up at (103,104) is exactly 5 and schedules a check, as
// does any click count of 2 or more. Without a recorded press location every mouse-up schedules
// one.
void SelectionEngine::handleMouseUp(const InputEvent& event)
{
    // A click in place is no selection; a drag, a double or triple click is.
    if (mouseDownLocation && QLineF(*mouseDownLocation, event.location).length() < minimumDragDistance
        && event.clickCount < 2)
        return;
    scheduleSelectionCheck(mouseCheckDelay);
}

// Shift with any listed navigation key, or Command with A, schedules a check; navigation without
// Shift and every other key do nothing.
void SelectionEngine::handleKeyUp(const InputEvent& event)
{
    const quint16 code = event.key.keyCode;
    const bool navigation = std::find(std::begin(navigationKeyCodes), std::end(navigationKeyCodes), code)
                            != std::end(navigationKeyCodes);
    if (navigation && event.modifierFlags.testFlag(ModifierFlag::shift))
        scheduleSelectionCheck(keyCheckDelay);
    else if (code == KeyCode::a && event.modifierFlags.testFlag(ModifierFlag::command))
        scheduleSelectionCheck(keyCheckDelay);
}

void SelectionEngine::scheduleSelectionCheck(Duration interval)
{
    // A burst of gestures makes one check, timed from the last one.
    selectionCheckTimer.cancel();
    // The returned handle is what the next gesture or the destructor cancels, so only the last
    // scheduled check runs.
    selectionCheckTimer = env().scheduler->after(interval, this, [this] { checkSelection(); });
}

// The text is stored before the callback runs, so the duplicate tests in checkSelection and
// completionFor already see it as reported.
void SelectionEngine::report(const QString& trimmed)
{
    lastSelectedText = trimmed;
    if (onTextSelected)
        onTextSelected(trimmed);
}

// Checks stop while the bubble is visible, without accessibility trust, and when no application or
// this one is frontmost.
void SelectionEngine::checkSelection()
{
    if (isBubbleVisible && isBubbleVisible())
        return;
    Accessibility& accessibility = *env().platform->accessibility;
    if (!accessibility.isProcessTrusted()) {
        log(noPermissionLine);
        return;
    }
    const std::optional<RunningApplication> application = env().platform->workspace->frontmostApplication();
    if (!application || isOwnApplication(*application))
        return;

    // The focused-element query is bounded by messagingTimeout; when no element comes back the
    // clipboard is tried regardless of role.
    const AXResult<AccessibleElement> focused =
        accessibility.focusedElement(application->processIdentifier, messagingTimeout);
    if (!focused.value) {
        log(QStringLiteral("⚠️ AX focusedElement failed (code: %1), falling back to clipboard...")
                .arg(int(focused.error)));
        readSelectionViaClipboard(ReadMode::normal, completionFor(ReadMode::normal));
        return;
    }

    const AXResult<QString> selected = accessibility.selectedText(*focused.value);
    // A successful but empty read means nothing is selected, so no copy is simulated; non-empty
    // text is trimmed and dropped when its textWords::characterCount is below minimumTextLength
    // (2) or it equals the last report.
    if (selected.succeeded()) {
        if (!selected.value || selected.value->isEmpty()) {
            log(emptySelectionLine);
            return;
        }
        const QString trimmed = selected.value->trimmed();
        if (textWords::characterCount(trimmed) < minimumTextLength || lastSelectedText == trimmed)
            return;
        report(trimmed);
        return;
    }

    // Only a failed read reaches here; an unreadable role becomes an empty string, which is not in
    // fallbackRoles, so no copy follows.
    const QString role = accessibility.role(*focused.value).value.value_or(QString());
    const bool fallback = fallbackRoles.contains(role);
    log(QStringLiteral("⚠️ AX selectedText failed (code: %1), role=%2").arg(int(selected.error)).arg(role)
        + (fallback ? QStringLiteral(" — falling back to clipboard...") : QStringLiteral(" — skipping clipboard fallback")));
    if (fallback)
        readSelectionViaClipboard(ReadMode::normal, completionFor(ReadMode::normal));
}

// Builds the callback that ends a clipboard read. Normal mode forgets the last text on an unusable
// result, so the same selection can be reported later, and reports usable text only when it
// differs from the last; forced mode reports usable text even when it repeats, logs when nothing
// came back, and silently drops text that is present but too short.
SelectionEngine::Completion SelectionEngine::completionFor(ReadMode mode)
{
    const QPointer<SelectionEngine> self(this);
    return [self, mode](std::optional<QString> text) {
        if (!self)
            return;
        const QString trimmed = text.value_or(QString()).trimmed();
        const bool usable = textWords::characterCount(trimmed) >= self->minimumTextLength;
        if (mode == ReadMode::normal) {
            if (!usable)
                self->lastSelectedText.reset();
            else if (self->lastSelectedText != trimmed)
                self->report(trimmed);
            return;
        }
        if (!text || text->isEmpty())
            log(forcedNoTextLine);
        else if (usable)
            self->report(trimmed);
    };
}

// A second read while one runs completes at once with no text; in normal mode that also clears
// lastSelectedText.
void SelectionEngine::readSelectionViaClipboard(ReadMode mode, Completion completion)
{
    if (isSimulatingCopy) {
        log(copyInFlightLine);
        completion(std::nullopt);
        return;
    }
    isSimulatingCopy = true;
    // The user's pasteboard is captured before clearing; the change count from our own clear is
    // hidden from clipboard history and recorded on the backup as our write, and the backup is
    // held until finishClipboardRead.
    ClipboardBackup snapshot = ClipboardBackup::capture();
    const qint64 cleared = generalPasteboard().clearContents();
    ClipboardHistoryService::shared().ignoreChangeCount(cleared);
    snapshot.lentChangeCount = cleared;
    copyBackup = std::move(snapshot);

    // Forced reads poll up to 80 times and normal ones 60, pollInterval (10) apart: after
    // clearToCopyDelay 30 and copyToPollDelay 10, that is about 830 and 630 at most, not counting
    // the time to post the chord or run each read.
    const int limit = mode == ReadMode::forced ? forcedPollLimit : normalPollLimit;
    env().scheduler->after(clearToCopyDelay, this, [this, limit, completion] {
        // The base count is taken after the clear, so any later change is attributed to the copy.
        const qint64 baseCount = generalPasteboard().changeCount();
        log(QStringLiteral("📋 Clipboard cleared, base count: %1").arg(baseCount));
        const QPointer<SelectionEngine> self(this);
        postCopyCommand([self, limit, baseCount, completion](bool posted) {
            if (!self)
                return;
            // A failed post still goes through finishClipboardRead, so the in-flight flag is
            // released and the pasteboard restored.
            if (!posted) {
                log(copyFailedLine);
                self->finishClipboardRead(std::nullopt, completion);
                return;
            }
            env().scheduler->after(copyToPollDelay, self, [self, limit, baseCount, completion] {
                self->pollClipboard(0, limit, baseCount, false, completion);
            });
        });
    });
}

// In a terminal nothing is typed, and done(true) follows whether or not text was copied; a
// terminal without its own PRIMARY selection therefore leaves the poll to run out.
void SelectionEngine::postCopyCommand(std::function<void(bool posted)> done)
{
    const std::optional<RunningApplication> application = env().platform->workspace->frontmostApplication();
    if (SyntheticChords::isTerminal(application)) {
        // A terminal's selection is already on PRIMARY, and Ctrl+C would interrupt its program: the copy
        // is ours to make, from the terminal's own selection only.
        Pasteboard& primary = *env().platform->selectionPasteboard;
        // application is non-empty here, because isTerminal returns false without one. PRIMARY is
        // copied only when the terminal's own process owns it.
        if (primary.ownerProcessIdentifier() == std::optional<qint64>(application->processIdentifier)) {
            if (const std::optional<QString> text = primary.string(); text && !text->isEmpty())
                generalPasteboard().setString(*text);
        }
        log(QStringLiteral("📋 Copied the terminal's selection (PRIMARY)"));
        done(true);
        return;
    }
    // Everywhere else the copy chord is posted and the outcome passed on.
    env().platform->keySynth->post(SyntheticChords::copy, [done](bool posted) {
        if (posted)
            log(QStringLiteral("📋 Posted Cmd+C with source: eventSource"));
        done(posted);
    });
}

// Once the change count differs from baseCount, `changed` stays true through the remaining
// attempts, and each reads the pasteboard: plain string first, readRichText when that is empty.
// Attempts are 0-based; with limit 60 the last is attempt 59, since 59 + 1 < 60 fails, and the
// read then finishes with no text.
void SelectionEngine::pollClipboard(int attempt, int limit, qint64 baseCount, bool changed, Completion finish)
{
    Pasteboard& pasteboard = generalPasteboard();
    changed = changed || pasteboard.changeCount() != baseCount;
    if (changed) {
        std::optional<QString> text = pasteboard.string();
        QString line = QStringLiteral("📋 Got text at attempt %1: %2");
        if (!text || text->isEmpty()) {
            text = readRichText();
            line = QStringLiteral("📋 Got text via rich type at attempt %1: %2");
        }
        if (text && !text->isEmpty()) {
            log(line.arg(attempt + 1).arg(text->left(60)));
            // The pasteboard now holds the copied text, which counts as our own write.
            if (copyBackup)
                copyBackup->markLent();
            finishClipboardRead(text, finish);
            return;
        }
    }
    if (attempt + 1 < limit) {
        env().scheduler->after(pollInterval, this, [this, attempt, limit, baseCount, changed, finish] {
            pollClipboard(attempt + 1, limit, baseCount, changed, finish);
        });
        return;
    }
    log(QStringLiteral("📋 No text after %1 attempts. countChanged=%2, finalCount=%3")
            .arg(limit)
            .arg(changed ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(pasteboard.changeCount()));
    finishClipboardRead(std::nullopt, finish);
}

// Tries RTF under two MIME names, HTML, plain text under two names, then declared UTF-16,
// returning the first non-empty conversion; a type present but converting to nothing moves on to
// the next, and nothing at all gives nullopt.
std::optional<QString> SelectionEngine::readRichText()
{
    Pasteboard& pasteboard = generalPasteboard();
    // One look at what is offered, so that an image costs no conversions of absent types.
    const QStringList types = pasteboard.types();
    const auto read = [&](const QString& type) -> std::optional<QByteArray> {
        return types.contains(type) ? pasteboard.data(type) : std::nullopt;
    };
    for (const QString& type : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}) {
        if (const auto rtf = read(type); rtf) {
            if (const QString text = plainTextFromRtf(*rtf); !text.isEmpty())
                return text;
        }
    }
    if (const auto html = read(PasteboardType::html); html) {
        // The decoder is chosen from the HTML's own encoding hints; when it is invalid the bytes
        // are read as UTF-8.
        QStringDecoder decoder = QStringDecoder::decoderForHtml(*html);
        const QString markup = decoder.isValid() ? decoder.decode(*html) : QString::fromUtf8(*html);
        if (const QString text = QTextDocumentFragment::fromHtml(markup).toPlainText(); !text.isEmpty())
            return text;
    }
    for (const QString& type : {PasteboardType::string, QStringLiteral("text/plain")}) {
        if (const auto bytes = read(type); bytes) {
            if (const QString text = decodePlainText(*bytes); !text.isEmpty())
                return text;
        }
    }
    // Declared UTF-16: read as such (its ASCII letters would pass for UTF-8 with zero bytes between).
    if (const auto bytes = read(QStringLiteral("text/plain;charset=utf-16")); bytes) {
        QStringDecoder utf16(QStringDecoder::Utf16);
        if (const QString text = utf16.decode(*bytes); !utf16.hasError() && !text.isEmpty())
            return text;
    }
    return std::nullopt;
}

// The flag is cleared before the completion runs, so the completion may start another read. The
// restore task holds its own copy of the backup, so resetting copyBackup straight after does not
// affect the restore, which runs restoreDelay (200) later.
void SelectionEngine::finishClipboardRead(std::optional<QString> text, const Completion& completion)
{
    isSimulatingCopy = false;
    if (copyBackup) {
        // The user's pasteboard comes back unless something wrote to it after our own write or mark.
        env().scheduler->after(restoreDelay, [backup = *copyBackup] { backup.restore(); });
        copyBackup.reset();
    }
    completion(std::move(text));
}

// Acts on the modifier's press edge only: modifierWasPressed remembers the previous state, so
// holding the key, or changing other modifiers while it is held, schedules no second forced check.
// With no brute-force modifier configured the state is reset and nothing happens.
void SelectionEngine::handleFlagsChanged(const InputEvent& event)
{
    const ShortcutManager::BruteForceModifier modifier = ShortcutManager::shared().currentBruteForceModifier();
    if (modifier == ShortcutManager::BruteForceModifier::none) {
        modifierWasPressed = false;
        return;
    }
    const bool pressed = event.modifierFlags.testAnyFlags(ShortcutManager::modifierFlag(modifier));
    if (pressed && !modifierWasPressed) {
        log(glyph(modifier) + QStringLiteral(" Brute force key pressed"));
        env().scheduler->after(forcedCheckDelay, this, [this] { forceSelectionCheck(); });
    }
    modifierWasPressed = pressed;
}

// The same guards as checkSelection, but the accessibility read is skipped and the copy is forced;
// an empty application name is logged as Unknown.
void SelectionEngine::forceSelectionCheck()
{
    if (isBubbleVisible && isBubbleVisible())
        return;
    if (!env().platform->accessibility->isProcessTrusted()) {
        log(noPermissionLine);
        return;
    }
    const std::optional<RunningApplication> application = env().platform->workspace->frontmostApplication();
    if (!application || isOwnApplication(*application))
        return;
    log(QStringLiteral("✅ Force check on: %1 (%2)")
            .arg(application->localizedName.isEmpty() ? QStringLiteral("Unknown") : application->localizedName,
                 application->bundleIdentifier));
    readSelectionViaClipboard(ReadMode::forced, completionFor(ReadMode::forced));
}

}  // namespace tevu
