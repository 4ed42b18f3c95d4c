/*
 * Backs the Shortcuts settings page: the dictation key picker, the force-bubble modifier, the
 * action shortcut rows with their chord recorder, and the bubble menu's order and switches. Reads
 * go to the shared ShortcutManager, BubbleMenuOrderManager and preferences. Writes save through
 * them and then emit changed or bubbleMenuChanged, so the page reads its lists again. Recording
 * starts in toggleRecording, which installs a key monitor and captures the keyboard for one
 * window. recordKey then handles each key, and stopRecording, which every exit calls, undoes both.
 * A drag snapshots the order in startDrag, reorders live in dragEnter, and then either saves in
 * drop or restores in cancelDrag.
 */
#include "ShortcutsSettingsView.h"

#include "core/DictationKey.h"
#include "core/Environment.h"
#include "core/Preferences.h"
#include "platform/KeyGrab.h"
#include "platform/KeySynth.h"
#include "platform/Platform.h"
#include "selection/BubbleMenuOrderManager.h"

#include <QPointer>
#include <QSet>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace tevu {

namespace {

// Every dictation-key read and write on this page goes through these preferences.
Preferences& defaults()
{
    return *env().preferences;
}

struct ActionInfo {
    const char* symbol;
    const char* description;
};

// The respond description carries %1, which shortcutRows fills with that row's chord. The fallback
// after the switch gives empty strings.
ActionInfo infoOf(ShortcutAction action)
{
    switch (action) {
    case ShortcutAction::screenshot:
        return {"camera.circle", "Capture screenshots and analyze them with AI assistance"};
    case ShortcutAction::download:
        return {"arrow.down.circle", "Download videos from various platforms directly"};
    case ShortcutAction::translate:
        return {"globe", "Translate selected text between different languages"};
    case ShortcutAction::voiceChatFollowup:
        return {"message.badge.waveform", "Hold to record voice follow-up question in voice chat (push-to-talk)"};
    case ShortcutAction::respond:
        return {"bubble.left.and.text.bubble.right", "Hold %1 to capture screen + voice; AI response is pasted at cursor"};
    }
    return {"", ""};
}

// The two voice actions are modifiers held while speaking; nothing reads a changed chord for them.
bool isHeldAction(ShortcutAction action)
{
    return action == ShortcutAction::voiceChatFollowup || action == ShortcutAction::respond;
}

// Only the four known names survive, and as a set, so order and repeats don't matter. ["shift",
// "control"] equals ["control", "shift", "shift"], and unknown names are dropped.
QSet<QString> modifierSet(const KeyboardShortcut& shortcut)
{
    static const QSet<QString> known{QStringLiteral("control"), QStringLiteral("option"), QStringLiteral("shift"),
                                     QStringLiteral("command")};
    QSet<QString> set;
    for (const QString& name : shortcut.modifiers) {
        if (known.contains(name))
            set.insert(name);
    }
    return set;
}

// The same chord as the hotkey matching sees it: the same modifiers, then the same key or key code.
bool sameChord(const KeyboardShortcut& a, const KeyboardShortcut& b)
{
    if (modifierSet(a) != modifierSet(b))
        return false;
    // The key test is case-insensitive and needs a non-empty key in a. Otherwise equal key codes
    // decide. Command+"V" matches Command+"v" by key even if their codes differ.
    return (!a.key.isEmpty() && a.key.toLower() == b.key.toLower()) || a.keyCode == b.keyCode;
}

// The key is lowercased, and the modifier names always come in the order control, option, shift,
// command, whatever order they were pressed in.
KeyboardShortcut shortcutFrom(const KeyEvent& event)
{
    KeyboardShortcut shortcut;
    shortcut.key = event.charactersIgnoringModifiers.toLower();
    shortcut.keyCode = event.keyCode;
    static const std::pair<ModifierFlag, const char*> order[] = {{ModifierFlag::control, "control"},
                                                                {ModifierFlag::option, "option"},
                                                                {ModifierFlag::shift, "shift"},
                                                                {ModifierFlag::command, "command"}};
    for (const auto& [flag, name] : order) {
        if (event.modifierFlags.testFlag(flag))
            shortcut.modifiers << QString::fromLatin1(name);
    }
    return shortcut;
}

// Turns the names back into flags for the key-grab check. Unknown names add nothing.
ModifierFlags flagsOf(const KeyboardShortcut& shortcut)
{
    ModifierFlags flags;
    const QSet<QString> names = modifierSet(shortcut);
    if (names.contains(QStringLiteral("control")))
        flags |= ModifierFlag::control;
    if (names.contains(QStringLiteral("option")))
        flags |= ModifierFlag::option;
    if (names.contains(QStringLiteral("shift")))
        flags |= ModifierFlag::shift;
    if (names.contains(QStringLiteral("command")))
        flags |= ModifierFlag::command;
    return flags;
}

}  // namespace

// Keyed by item id. An id missing here gives an empty description through value() in
// bubbleMenuRows.
const QHash<QString, QString>& ShortcutsSettingsView::bubbleMenuDescriptions()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("Ask"), QStringLiteral("Ask AI about selected text")},
        {QStringLiteral("Rewrite"), QStringLiteral("Rewrite selected text with AI")},
        {QStringLiteral("Copy"), QStringLiteral("Copy text to clipboard")},
        {QStringLiteral("Translate"), QStringLiteral("Translate selected text")},
        {QStringLiteral("Dictionary"), QStringLiteral("Add word to custom dictionary")},
        {QStringLiteral("Search"), QStringLiteral("Search selected text on Google")},
        {QStringLiteral("Snippet"), QStringLiteral("Save selected text as a snippet")},
    };
    return table;
}

// The modifier and the bubble items are cached here once. Later writes by this view update both
// caches itself.
ShortcutsSettingsView::ShortcutsSettingsView(QObject* parent)
    : QObject(parent),
      bruteForceModifier(ShortcutManager::shared().currentBruteForceModifier()),
      bubbleMenuItems(BubbleMenuOrderManager::shared().loadItems())
{
    // The chords and texts that name the dictation key follow a change made elsewhere (another window).
    dictationkey::follow(defaults(), this, [this] { Q_EMIT changed(); });
}

ShortcutsSettingsView::~ShortcutsSettingsView()
{
    // The key monitor and the keyboard capture must not outlive the view.
    stopRecording();
}

// --- the dictation key ---

QVariantList ShortcutsSettingsView::dictationKeyChoices() const
{
    QList<QString> keys = dictationkey::choices();
    const QString current = dictationkey::keysym(defaults());
    // The appended key is last, which is the position dictationKeyIndex reports for it.
    if (!keys.contains(current))
        keys << current;  // a key chosen by hand stays choosable
    QVariantList list;
    for (const QString& key : keys)
        list << dictationkey::displayName(key);
    return list;
}

int ShortcutsSettingsView::dictationKeyIndex() const
{
    QList<QString> keys = dictationkey::choices();
    const QString current = dictationkey::keysym(defaults());
    const qsizetype index = keys.indexOf(current);
    // With four choices and a hand-chosen key, this returns 4, the entry dictationKeyChoices
    // appended.
    return index >= 0 ? int(index) : int(keys.size());
}

QString ShortcutsSettingsView::dictationKey() const
{
    return dictationkey::displayName(defaults());
}

void ShortcutsSettingsView::selectDictationKey(int index)
{
    const QList<QString> keys = dictationkey::choices();
    // Out-of-range indices and the key already stored write nothing. That includes the appended
    // hand-chosen entry, whose index equals the number of choices.
    if (index < 0 || index >= keys.size() || keys.at(index) == dictationkey::keysym(defaults()))
        return;
    defaults().setString(dictationkey::preferenceKey, keys.at(index));
}

// --- the force-bubble modifier ---

QStringList ShortcutsSettingsView::modifierChoices() const
{
    // Control, Option, Command and Shift are played by Super, Alt, Ctrl and Shift here.
    return {QStringLiteral("None"), QStringLiteral("Super"), QStringLiteral("Alt"), QStringLiteral("Ctrl"),
            QStringLiteral("Shift")};
}

int ShortcutsSettingsView::bruteForceModifierIndex() const
{
    // The picker index is the enum's integer value, and selection maps back through
    // allBruteForceModifiers, so both must keep one order.
    return int(bruteForceModifier);
}

void ShortcutsSettingsView::selectBruteForceModifier(int index)
{
    if (index < 0 || index >= int(ShortcutManager::allBruteForceModifiers.size()))
        return;
    // Indices outside allBruteForceModifiers change nothing.
    setBruteForceModifier(ShortcutManager::allBruteForceModifiers[size_t(index)]);
}

void ShortcutsSettingsView::setBruteForceModifier(BruteForceModifier modifier)
{
    if (modifier == bruteForceModifier)
        return;  // the picker reports changes of its selection only
    bruteForceModifier = modifier;
    // The cache updates first, then the manager stores and applies the new modifier.
    ShortcutManager::shared().setBruteForceModifier(modifier);
    Q_EMIT changed();
}

// --- the action shortcuts ---

QString ShortcutsSettingsView::rowChord(ShortcutAction action, const KeyboardShortcut& shortcut,
                                        const QString& dictationKeysym)
{
    // Only the respond row draws its chord with the dictation key. Every other row uses plain
    // chordText.
    return action == ShortcutAction::respond ? dictationChordText(shortcut, dictationKeysym) : chordText(shortcut);
}

QVariantList ShortcutsSettingsView::shortcutRows() const
{
    const ShortcutManager& shortcuts = ShortcutManager::shared();
    const QString keysym = dictationkey::keysym(defaults());
    QVariantList rows;
    for (size_t i = 0; i < allShortcutActions.size(); ++i) {
        const ShortcutAction action = allShortcutActions[i];
        const ActionInfo info = infoOf(action);
        // Each row reads the manager's current chord, so a saved change shows on the next read.
        const QString chord = rowChord(action, shortcuts.shortcut(action), keysym);
        QString description = QString::fromUtf8(info.description);
        // For example, the respond row reads "Hold <its chord> to capture screen + voice…". Other
        // descriptions stay as written.
        if (description.contains(QLatin1String("%1")))
            description = description.arg(chord);
        // isRecording and message apply to one row each. Only the row named by messageAction shows
        // the text.
        rows << QVariantMap{{QStringLiteral("title"), tevu::rawValue(action)},
                            {QStringLiteral("symbol"), QString::fromLatin1(info.symbol)},
                            {QStringLiteral("description"), description},
                            {QStringLiteral("chord"), chord},
                            {QStringLiteral("isRecording"), recordingAction == action},
                            {QStringLiteral("message"), messageAction == action ? message : QString()},
                            {QStringLiteral("isLast"), i + 1 == allShortcutActions.size()}};
    }
    return rows;
}

void ShortcutsSettingsView::toggleRecording(int row, QWindow* window)
{
    // An unknown row does nothing, and a recording already running goes on.
    if (row < 0 || row >= int(allShortcutActions.size()))
        return;
    const ShortcutAction action = allShortcutActions[size_t(row)];
    // Clicking the row that is recording just stops it. Any other click ends a recording elsewhere
    // and clears its message before this row starts.
    if (recordingAction == action) {
        stopRecording();
        Q_EMIT changed();
        return;
    }
    stopRecording();
    message.clear();
    messageAction.reset();
    if (!window)
        return;  // without the window it waits in, no key could be told from one typed elsewhere
    recordingAction = action;
    recordingWindow = window;
    // winId is the key the monitor filters on and the value ShortcutManager.recordingWindow holds
    // while this view records.
    const quint64 windowId = quint64(window->winId());
    recordingWindowId = windowId;
    ShortcutManager::shared().recordingWindow = windowId;
    // The keys come from the pill's own window only: never from the command bar or another of tevu's
    // windows. The window has the keyboard while it is the active one, also for chords another program
    // grabbed (they would go there, and the pill would wait on in silence).
    InputMonitor& input = *env().platform->inputMonitor;
    const QPointer<ShortcutsSettingsView> weak(this);
    recorder = input.addLocalMonitor(InputEventKind::keyDown, [weak, windowId](const InputEvent& event) {
        // The monitor gets the inverse of recordKey's answer, so a key recordKey handled yields
        // false. Keys from other windows, or arriving after this view is gone, yield true.
        return weak && event.window == windowId ? !weak->recordKey(event.key) : true;
    });
    input.captureKeyboard(windowId);
    // The wait ends with its window's turn: as with ×, Ctrl+W or another pill, the shortcuts work again at once.
    const auto endWithTheWindow = [this] {
        if (recordingWindow && recordingWindow->isActive() && recordingWindow->isVisible()
            && recordingWindow->visibility() != QWindow::Minimized)
            return;
        stopRecording();
        Q_EMIT changed();
    };
    // With this as context, stopRecording's disconnect removes all three connections at once.
    connect(window, &QWindow::activeChanged, this, endWithTheWindow);
    connect(window, &QWindow::visibilityChanged, this, endWithTheWindow);
    connect(window, &QObject::destroyed, this, endWithTheWindow);
    Q_EMIT changed();
}

bool ShortcutsSettingsView::recordKey(const KeyEvent& event)
{
    // Outside a recording, or for anything but a key-down, the answer is false and the key is left
    // alone.
    if (!recordingAction || event.type != KeyEvent::Type::keyDown)
        return false;
    const ShortcutAction action = *recordingAction;
    // Escape, with whatever modifiers, leaves the shortcut as it was: it is never recorded.
    if (event.keyCode == KeyCode::escape) {
        stopRecording();
        Q_EMIT changed();
        return true;
    }
    // For the two voice actions, any key other than Escape ends the wait with the fixed-shortcut
    // message. Their chord is never changed here.
    if (isHeldAction(action)) {
        stopRecording();
        setMessage(action, fixedVoiceShortcutMessage);
        return true;
    }
    // The modifiers are those of this key event alone.
    const ModifierFlags chordFlags = event.modifierFlags & (ModifierFlag::control | ModifierFlag::option
                                                            | ModifierFlag::shift | ModifierFlag::command);
    // Shift alone is not enough. Shift+A keeps waiting, while Ctrl+Shift+A goes on to the checks
    // below.
    if (!(chordFlags & (ModifierFlag::control | ModifierFlag::option | ModifierFlag::command))) {
        setMessage(action, needsModifierMessage);  // a plain key would fire while typing: keep waiting
        return true;
    }
    ShortcutManager& shortcuts = ShortcutManager::shared();
    const KeyboardShortcut chord = shortcutFrom(event);
    // A chord another action or a fixed chord of the app uses keeps the wait going and names the
    // owner.
    if (const auto owner = takenByTevu(chord, action, shortcuts)) {
        setMessage(action, takenByTevuMessage.arg(chordText(chord), *owner));
        return true;
    }
    // Without a key grab on this platform, the check is skipped.
    if (KeyGrab* grab = env().platform->keyGrab.get(); grab && grab->isHeldElsewhere(KeyChord{chord.keyCode, flagsOf(chord)})) {
        setMessage(action, grabbedElsewhereMessage.arg(chordText(chord)));
        return true;
    }
    // The recording ends before the save, so the monitor and capture are gone when the manager
    // applies the new chord.
    stopRecording();
    message.clear();
    messageAction.reset();
    // Stored under the action's title, the key the manager's table uses.
    shortcuts.shortcuts[tevu::rawValue(action)] = chord;
    shortcuts.saveShortcuts();
    Q_EMIT changed();
    return true;
}

// The recording action is skipped, so re-recording its own chord passes, and the held voice
// actions never block a chord. Then come the two fixed chords, Command+Space and Option+Shift+V.
// The first match names the owner.
std::optional<QString> ShortcutsSettingsView::takenByTevu(const KeyboardShortcut& chord, ShortcutAction forAction,
                                                          const ShortcutManager& shortcuts)
{
    for (ShortcutAction other : allShortcutActions) {
        if (other != forAction && !isHeldAction(other) && sameChord(chord, shortcuts.shortcut(other)))
            return tevu::rawValue(other);
    }
    const KeyboardShortcut commandBar{QStringLiteral(" "), KeyCode::space, {QStringLiteral("command")}};
    if (sameChord(chord, commandBar))
        return QStringLiteral("the command bar");
    const KeyboardShortcut voiceSettings{QStringLiteral("v"), KeyCode::v, {QStringLiteral("option"), QStringLiteral("shift")}};
    if (sameChord(chord, voiceSettings))
        return QStringLiteral("the Voice settings");
    return std::nullopt;
}

void ShortcutsSettingsView::stopRecording()
{
    if (recorder) {
        // Both steps need the installed environment and its platform, since this also runs from
        // the destructor.
        if (Environment::isInstalled() && env().platform) {
            env().platform->inputMonitor->releaseKeyboard();
            env().platform->inputMonitor->removeMonitor(*recorder);
        }
        recorder.reset();
    }
    // The manager's window id is cleared only while it still holds this view's id, so a value set
    // since is left alone.
    if (recordingAction && Environment::isInstalled() && ShortcutManager::shared().recordingWindow == recordingWindowId)
        ShortcutManager::shared().recordingWindow = 0;
    // Drops the three window connections made in toggleRecording.
    if (recordingWindow)
        disconnect(recordingWindow, nullptr, this, nullptr);
    recordingWindow.clear();
    recordingWindowId = 0;
    recordingAction.reset();
}

void ShortcutsSettingsView::setMessage(ShortcutAction action, const QString& text)
{
    messageAction = action;
    message = text;
    Q_EMIT changed();
}

// SettingsView calls this by name when the page leaves the screen. changed is emitted only if a
// recording actually ended.
void ShortcutsSettingsView::disappear()
{
    // Shown again, the pill shows its chord, not a wait that ended.
    const bool wasRecording = recordingAction.has_value();
    stopRecording();
    if (wasRecording)
        Q_EMIT changed();
}

void ShortcutsSettingsView::resetAllToDefaults()
{
    stopRecording();
    message.clear();
    messageAction.reset();
    ShortcutManager& shortcuts = ShortcutManager::shared();
    shortcuts.resetToDefaults();
    // The reset value is written straight into the preferences.
    defaults().setString(shortcuts.bruteForceModifierKey, resetModifierValue);
    if (shortcuts.onShortcutsChanged)
        shortcuts.onShortcutsChanged();
    // This updates the cache. The manager call and the changed signal follow only when the
    // modifier differs from the cached one.
    setBruteForceModifier(BruteForceModifier::control);
    // With the stored order removed, loadItems gives the order it uses when none is stored.
    defaults().remove(BubbleMenuOrderManager::shared().key);
    bubbleMenuItems = BubbleMenuOrderManager::shared().loadItems();
    // A drag in progress is dropped and not restored: the reset order replaces it.
    draggingItem.reset();
    Q_EMIT changed();
    Q_EMIT bubbleMenuChanged();
}

// --- the bubble menu ---

QVariantList ShortcutsSettingsView::bubbleMenuRows() const
{
    QVariantList rows;
    // index, total and isLast tell each row where it stands in the list. isDragged matches by id,
    // not by position.
    for (qsizetype i = 0; i < bubbleMenuItems.size(); ++i) {
        const BubbleMenuItem& item = bubbleMenuItems.at(i);
        rows << QVariantMap{{QStringLiteral("id"), item.id},
                            {QStringLiteral("icon"), item.icon},
                            {QStringLiteral("label"), item.label},
                            {QStringLiteral("useAppIcon"), item.useAppIcon},
                            {QStringLiteral("description"), bubbleMenuDescriptions().value(item.id)},
                            {QStringLiteral("enabled"), item.isEnabled},
                            {QStringLiteral("index"), int(i)},
                            {QStringLiteral("total"), int(bubbleMenuItems.size())},
                            {QStringLiteral("isLast"), i + 1 == bubbleMenuItems.size()},
                            {QStringLiteral("isDragged"), draggingItem && draggingItem->id == item.id}};
    }
    return rows;
}

// Gives the first enabled items in list order, at most enableLimit of them. Disabled items are
// skipped without counting.
QVariantList ShortcutsSettingsView::bubbleMenuPreview() const
{
    QVariantList icons;
    for (const BubbleMenuItem& item : bubbleMenuItems) {
        if (!item.isEnabled)
            continue;
        if (icons.size() >= enableLimit)
            break;
        icons << QVariantMap{{QStringLiteral("icon"), item.icon},
                             {QStringLiteral("label"), item.label},
                             {QStringLiteral("useAppIcon"), item.useAppIcon}};
    }
    return icons;
}

bool ShortcutsSettingsView::toggleBubbleItem(int index, bool enabled)
{
    if (index < 0 || index >= bubbleMenuItems.size())
        return false;
    const auto count = std::count_if(bubbleMenuItems.cbegin(), bubbleMenuItems.cend(),
                                     [](const BubbleMenuItem& item) { return item.isEnabled; });
    // Refused: switching on past the limit, or switching off the last action that is on. The switch shows
    // the unchanged value again.
    if ((enabled && count >= enableLimit) || (!enabled && count < 2) || bubbleMenuItems[index].isEnabled == enabled) {
        // Even a refusal signals, so the switch reads the stored value again.
        Q_EMIT bubbleMenuChanged();
        return false;
    }
    bubbleMenuItems[index].isEnabled = enabled;
    saveBubbleMenu();
    return true;
}

void ShortcutsSettingsView::moveBubbleItem(int index, int offset)
{
    // offset is normally ±1: index 2 with offset -1 swaps rows 1 and 2. A target off either end
    // does nothing.
    const int target = index + offset;
    if (index < 0 || index >= bubbleMenuItems.size() || target < 0 || target >= bubbleMenuItems.size())
        return;
    bubbleMenuItems.swapItemsAt(index, target);
    saveBubbleMenu();
}

void ShortcutsSettingsView::startDrag(int index)
{
    if (index < 0 || index >= bubbleMenuItems.size())
        return;
    // The snapshot lets cancelDrag restore the order as it was before the drag started.
    orderBeforeDrag = bubbleMenuItems;
    draggingItem = bubbleMenuItems.at(index);
    Q_EMIT bubbleMenuChanged();
}

void ShortcutsSettingsView::dragEnter(int index)
{
    if (!draggingItem || index < 0 || index >= bubbleMenuItems.size())
        return;
    const QString over = bubbleMenuItems.at(index).id;
    // Entering the dragged item's own row changes nothing.
    if (over == draggingItem->id)
        return;
    const auto position = [this](const QString& id) {
        const auto found = std::find_if(bubbleMenuItems.cbegin(), bubbleMenuItems.cend(),
                                        [&](const BubbleMenuItem& item) { return item.id == id; });
        return found == bubbleMenuItems.cend() ? -1 : int(found - bubbleMenuItems.cbegin());
    };
    const int from = position(draggingItem->id);
    const int to = position(over);
    if (from < 0 || to < 0)
        return;
    // The dragged item ends at the row it entered; the others keep their order. Saved only at the drop.
    bubbleMenuItems.move(from, to);
    Q_EMIT bubbleMenuChanged();
}

bool ShortcutsSettingsView::drop(int index)
{
    // The order was already set row by row in dragEnter, so the drop row adds nothing.
    Q_UNUSED(index);
    if (!draggingItem)
        return false;  // nothing of ours is dragged: text from elsewhere is refused
    draggingItem.reset();
    orderBeforeDrag.clear();
    saveBubbleMenu();
    return true;
}

void ShortcutsSettingsView::cancelDrag()
{
    if (!draggingItem)
        return;
    draggingItem.reset();
    if (!orderBeforeDrag.isEmpty())
        bubbleMenuItems = std::exchange(orderBeforeDrag, {});
    Q_EMIT bubbleMenuChanged();
}

void ShortcutsSettingsView::saveBubbleMenu()
{
    // Saves first, then notifies, so a reread sees the stored order.
    BubbleMenuOrderManager::shared().saveItems(bubbleMenuItems);
    Q_EMIT bubbleMenuChanged();
}

}  // namespace tevu
