// The key monitors through which every key press and modifier change reaches the delegate, the dispatch of
// the configurable shortcuts, and the Ctrl+Space grab that opens the command bar.
#include "AppDelegate.h"

#include "app/ShortcutManager.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/KeyGrab.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"

#include <QSystemTrayIcon>

namespace tevu {

namespace {
// handleHotkey masks the raw flags with this value and requires the result to equal Shift alone,
// so any other modifier that the mask covers rules the Option+Shift+V chord out.
constexpr quint32 commandControlShift = 0x160000;
// The grab's handler masks the raw flags with this value and requires exactly Command; bits
// outside the mask are ignored.
constexpr quint32 shiftOptionControlCommand = 0x1E0000;
// When this notification is posted, the observer added in setupCmdSpaceEventTap reads the enabled
// preference again and either installs the grab or removes it.
const QString cmdSpaceToggle = QStringLiteral("tevu_cmd_space_toggle");

// Gives the modifier set as a plain integer so it can be masked against the constants above;
// testFlag can only ask about one flag at a time.
quint32 rawFlags(const KeyEvent& event)
{
    return quint32(event.modifierFlags.toInt());
}
}  // namespace

void AppDelegate::setupGlobalHotkey()
{
    log(QStringLiteral("Setting up global hotkey..."));
    // Monitors left from an earlier call are removed first, so calling setupGlobalHotkey twice
    // does not leave two handlers on each event kind.
    InputMonitor& input = *env().platform->inputMonitor;
    for (std::optional<InputMonitor::Token>* monitor :
         {&hotkeyMonitor, &localHotkeyMonitor, &fnKeyMonitor, &localFnKeyMonitor}) {
        if (*monitor) {
            input.removeMonitor(**monitor);
            monitor->reset();
        }
    }
    const QPointer<AppDelegate> weak(this);
    // Stays true from here until installKeyMonitors finishes. If the delegate is destroyed during
    // keyMonitorDelay, the weak check means nothing is ever installed.
    keyMonitorsPending = true;
    env().scheduler->after(keyMonitorDelay, this, [weak] {
        if (weak)
            weak->installKeyMonitors();
    });
}

void AppDelegate::installKeyMonitors()
{
    InputMonitor& input = *env().platform->inputMonitor;
    const QPointer<AppDelegate> weak(this);
    hotkeyMonitor = input.addGlobalMonitor(InputEventKind::keyDown, [weak](const InputEvent& event) {
        if (!weak)
            return;
        // Every key reaches the Fn-hold handler before the hotkey check, whether or not it turns
        // out to be a shortcut.
        weak->handleKeyDuringFnHold(event.key);
        weak->handleHotkey(event.key);
    });
    localHotkeyMonitor = input.addLocalMonitor(InputEventKind::keyDown, [weak](const InputEvent& event) {
        if (!weak)
            return true;
        weak->handleKeyDuringFnHold(event.key);
        // A recordingWindow of zero means no shortcut is being recorded. Otherwise a key sent to
        // that window skips handleHotkey, so the chord being recorded does not also trigger its
        // current action.
        const quint64 recording = ShortcutManager::shared().recordingWindow;
        if (recording && event.window == recording)
            return true;  // the pill waiting in that window takes the chord
        // A recognised hotkey makes the monitor return false, and an unrecognised key returns
        // true.
        return !weak->handleHotkey(event.key);
    });
    fnKeyMonitor = input.addGlobalMonitor(InputEventKind::flagsChanged, [weak](const InputEvent& event) {
        if (weak)
            weak->handleFnKeyEvent(event.key);
    });
    localFnKeyMonitor = input.addLocalMonitor(InputEventKind::flagsChanged, [weak](const InputEvent& event) {
        if (weak)
            weak->handleFnKeyEvent(event.key);
        // Modifier changes are always returned as true.
        return true;
    });
    // The grab is set up before the aura shows, and keyMonitorsPending is cleared before
    // reportRunning.
    setupCmdSpaceEventTap();
    log(QStringLiteral("Global hotkey setup complete"));
    showAura();
    keyMonitorsPending = false;
    reportRunning();
}

bool AppDelegate::handleHotkey(const KeyEvent& event)
{
    const QPointer<AppDelegate> weak(this);
    // Actions run later through onMain, so the monitor gets its answer before any window opens.
    // The weak pointer turns a call made after the delegate is destroyed into nothing.
    auto dispatch = [this, weak](void (AppDelegate::*action)()) {
        onMain([weak, action] {
            if (weak)
                (weak.data()->*action)();
        });
    };

    const quint32 flags = rawFlags(event);
    // The checks run in order and the first match wins. Lower-casing lets "V" match as well as
    // "v". Option+Shift+V is tested before the configurable shortcuts, so a configured shortcut on
    // the same chord never fires.
    if (!event.charactersIgnoringModifiers.isEmpty() && event.charactersIgnoringModifiers.toLower() == QStringLiteral("v")
        && event.modifierFlags.testFlag(ModifierFlag::option)
        && (flags & commandControlShift) == quint32(ModifierFlag::shift)) {
        log(QStringLiteral("Option+Shift+V detected - opening Voice Dashboard"));
        dispatch(&AppDelegate::openVoiceDashboard);
        return true;
    }
    ShortcutManager& shortcuts = ShortcutManager::shared();
    if (shortcuts.matches(event, ShortcutAction::screenshot)) {
        log(QStringLiteral("Screenshot hotkey detected!"));
        dispatch(&AppDelegate::captureScreenshotAndAsk);
        return true;
    }
    if (shortcuts.matches(event, ShortcutAction::download)) {
        log(QStringLiteral("Download hotkey detected!"));
        dispatch(&AppDelegate::openDownloadWindow);
        return true;
    }
    if (shortcuts.matches(event, ShortcutAction::translate)) {
        log(QStringLiteral("Translate hotkey detected!"));
        dispatch(&AppDelegate::openTranslateFromShortcut);
        return true;
    }
    // A false result makes the local monitor return true.
    return false;
}

void AppDelegate::openTranslateFromShortcut()
{
    // The tray's menu closes by itself when a key goes elsewhere; there is no tracking to cancel.
    openTranslateWindow(env().platform->pasteboard->string().value_or(QString()));
}

// --- the Ctrl+Space grab ---

void AppDelegate::setupCmdSpaceEventTap()
{
    Preferences& preferences = *env().preferences;
    // On the first run the grab defaults to enabled. The initialised flag then stops a later run
    // from overwriting a user's choice of false.
    if (!preferences.boolValue(cmdSpaceInitializedKey)) {
        preferences.setBool(cmdSpaceEnabledKey, true);
        preferences.setBool(cmdSpaceInitializedKey, true);
    }
    // The observer is added only once; later calls, including the ones the observer itself makes,
    // reuse it.
    if (!cmdSpaceToggleObserver) {
        const QPointer<AppDelegate> weak(this);
        cmdSpaceToggleObserver = env().notificationCenter->addObserver(cmdSpaceToggle, this, [weak](const Notification&) {
            if (!weak)
                return;
            if (env().preferences->boolValue(cmdSpaceEnabledKey))
                weak->setupCmdSpaceEventTap();
            else
                weak->removeCmdSpaceEventTap();
        });
    }
    if (!preferences.boolValue(cmdSpaceEnabledKey)) {
        log(QStringLiteral("Cmd+Space is disabled by user"));
        removeCmdSpaceEventTap();
        return;
    }
    // Removing before grabbing again means a repeated setup, such as the toggle being posted
    // twice, leaves one grab and one connection.
    removeCmdSpaceEventTap();

    std::shared_ptr<KeyGrab> grab = env().platform->keyGrab;
    // On failure, whether there is no keyGrab or the grab is refused, nothing is stored and
    // cmdSpaceEventTap stays empty.
    if (!grab || !grab->grab(KeyChord{KeyCode::space, ModifierFlag::command})) {
        log(QStringLiteral("Failed to create CGEvent tap for Cmd+Space. Make sure accessibility is enabled."));
        return;
    }
    cmdSpaceEventTap = grab;
    const QPointer<AppDelegate> weak(this);
    // The connection handle is kept so removeCmdSpaceEventTap can disconnect it.
    cmdSpaceRunLoopSource = connect(grab.get(), &KeyGrab::pressed, this, [this, weak](const KeyEvent& event) {
        // Command must be the only one of Shift, Control, Option and Command; the lock keys and the dictation
        // key do not matter.
        if (event.keyCode != KeyCode::space
            || (rawFlags(event) & shiftOptionControlCommand) != quint32(ModifierFlag::command))
            return;
        onMain([weak] {
            if (weak)
                weak->showSpotlightWindow();
        });
    });
    log(QStringLiteral("Cmd+Space event tap installed successfully"));
}

void AppDelegate::removeCmdSpaceEventTap()
{
    // With nothing installed it returns at once, so setup and tearDown can call it
    // unconditionally.
    if (!cmdSpaceEventTap)
        return;
    cmdSpaceEventTap->release();
    if (cmdSpaceRunLoopSource)
        disconnect(*cmdSpaceRunLoopSource);
    cmdSpaceEventTap.reset();
    cmdSpaceRunLoopSource.reset();
    log(QStringLiteral("Cmd+Space event tap removed"));
}

}  // namespace tevu
