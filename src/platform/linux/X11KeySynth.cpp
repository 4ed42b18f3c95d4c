#include "X11KeySynth.h"

#include "SyntheticKeyLedger.h"
#include "X11Connection.h"
#include "XkbKeymap.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/linux/X11KeyTranslator.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tevu {

namespace {
const QString heldTooLongLine = QStringLiteral("⚠️ Keys not typed: modifier keys were still held");

constexpr std::pair<ModifierFlag, ModifierRole> chordModifiers[] = {
    {ModifierFlag::command, ModifierRole::command},
    {ModifierFlag::shift, ModifierRole::shift},
    {ModifierFlag::option, ModifierRole::option},
    {ModifierFlag::control, ModifierRole::control},
};

// The keysym of the dictation key the preferences name (the default without preferences).
quint32 dictationKeysym()
{
    return X11KeyTranslator::dictationKeysymFor(Environment::isInstalled()
                                                    ? X11KeyTranslator::dictationKeyIn(*env().preferences)
                                                    : X11KeyTranslator::defaultDictationKey);
}
}  // namespace

X11KeySynth::X11KeySynth(std::shared_ptr<X11Connection> x11, std::shared_ptr<SyntheticKeyLedger> ledger,
                         std::shared_ptr<XkbKeymap> keymap)
    : connection(std::move(x11)), ledger(std::move(ledger)), keymap(std::move(keymap))
{
    if (!connection)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    available = XTestQueryExtension(connection->display(), &event, &error, &major, &minor);
    if (!this->keymap)
        this->keymap = std::make_shared<XkbKeymap>(connection);
}

X11KeySynth::~X11KeySynth()
{
    retry.cancel();
}

QList<ModifierRole> X11KeySynth::heldRoles(quint32 dictation) const
{
    QList<ModifierRole> roles;
    for (quint32 keycode : keymap->heldKeys())
        roles << X11KeyTranslator::roleOfKeysym(keymap->baseKeysym(keycode), dictation);
    return roles;
}

bool X11KeySynth::heldConflicts(const KeyChord& chord, const QList<ModifierRole>& held) const
{
    for (ModifierRole role : held) {
        if (role == ModifierRole::none || role == ModifierRole::capsLock)
            continue;
        const bool usedByChord = std::any_of(std::begin(chordModifiers), std::end(chordModifiers), [&](const auto& m) {
            return m.second == role && chord.modifiers.testFlag(m.first);
        });
        if (!usedByChord)
            return true;
    }
    return false;
}

void X11KeySynth::press(unsigned int keycode, bool down)
{
    if (ledger)
        ledger->expect(keycode, down);
    XTestFakeKeyEvent(connection->display(), keycode, down ? True : False, CurrentTime);
}

bool X11KeySynth::type(const KeyChord& chord, const QList<ModifierRole>& held, quint32 dictation)
{
    Display* dpy = connection->display();
    const std::optional<quint32> keysym = X11KeyTable::keysymForKeyCode(chord.keyCode);
    const ::KeyCode key = keysym ? XKeysymToKeycode(dpy, *keysym) : 0;
    if (key == 0)
        return false;
    QList<unsigned int> modifiers;
    for (const auto& [flag, role] : chordModifiers) {
        // A modifier the user holds already stays as it is: releasing it would leave the server believing
        // the key is up while the user still holds it.
        if (!chord.modifiers.testFlag(flag) || held.contains(role))
            continue;
        // The left key of the role, or its right twin when the left one is the dictation key.
        const quint16 left = role == ModifierRole::command  ? KeyCode::command
                             : role == ModifierRole::shift  ? KeyCode::shift
                             : role == ModifierRole::option ? KeyCode::option
                                                            : KeyCode::control;
        const quint16 right = role == ModifierRole::command  ? KeyCode::rightCommand
                              : role == ModifierRole::shift  ? KeyCode::rightShift
                              : role == ModifierRole::option ? KeyCode::rightOption
                                                             : KeyCode::rightControl;
        quint32 modifierKeysym = *X11KeyTable::keysymForKeyCode(left);
        if (modifierKeysym == dictation)
            modifierKeysym = *X11KeyTable::keysymForKeyCode(right);
        const ::KeyCode code = XKeysymToKeycode(dpy, modifierKeysym);
        if (code == 0)
            return false;
        modifiers << code;
    }
    for (unsigned int code : modifiers)
        press(code, true);
    press(key, true);
    press(key, false);
    for (auto code = modifiers.crbegin(); code != modifiers.crend(); ++code)
        press(*code, false);
    XFlush(dpy);
    return true;
}

void X11KeySynth::post(const KeyChord& chord, Completion done)
{
    if (!available) {
        done(false);
        return;
    }
    queue.push_back({chord, std::move(done), env().scheduler->now()});
    if (queue.size() == 1)
        drain();
}

void X11KeySynth::drain()
{
    // Looked up once a pass: the preferences are read neither per chord nor per key.
    const quint32 dictation = dictationKeysym();
    while (!queue.empty()) {
        Pending& next = queue.front();
        const QList<ModifierRole> held = heldRoles(dictation);
        if (heldConflicts(next.chord, held)) {
            if (env().scheduler->now() - next.since < releaseWait) {
                retry = env().scheduler->after(releasePoll, this, [this] { drain(); });
                return;
            }
            log(heldTooLongLine);
            Pending failed = std::move(next);
            queue.pop_front();
            failed.done(false);
            continue;
        }
        Pending ready = std::move(next);
        queue.pop_front();
        ready.done(type(ready.chord, held, dictation));
    }
}

}  // namespace tevu
