#include "X11KeyGrab.h"

#include "X11Connection.h"
#include "X11KeyTable.h"
#include "XkbKeymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>

namespace tevu {

namespace {
// X reports a grab that another client holds (BadAccess) asynchronously, through the error handler. While
// the grab requests are checked, a handler of our own notes such errors; every other error goes on to the
// handler that was there before.
int grabErrors = 0;
unsigned long firstGrabRequest = 0;
XErrorHandler previousHandler = nullptr;

int noteGrabError(Display* display, XErrorEvent* error)
{
    if (error->request_code == X_GrabKey && error->serial >= firstGrabRequest) {
        ++grabErrors;
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}
}  // namespace

X11KeyGrab::X11KeyGrab(std::shared_ptr<X11Connection> connection, std::shared_ptr<XkbKeymap> keymap)
    : connection(std::move(connection)), keymap(std::move(keymap))
{
    if (!this->connection)
        return;
    if (!this->keymap)
        this->keymap = std::make_shared<XkbKeymap>(this->connection);
    handler = this->connection->addEventHandler([this](XEvent& event) {
        if (event.type != KeyPress || !grabbed || event.xkey.keycode != grabbed->keycode)
            return;
        KeyEvent key;
        key.type = KeyEvent::Type::keyDown;
        key.keyCode = grabbed->chord.keyCode;
        key.modifierFlags = flagsFor(event.xkey.state);
        key.characters = key.charactersIgnoringModifiers = X11KeyTable::text(grabbed->keysym);
        Q_EMIT pressed(key);
    });
}

X11KeyGrab::~X11KeyGrab()
{
    release();
    if (connection)
        connection->removeEventHandler(handler);
}

quint32 X11KeyGrab::maskFor(ModifierFlags flags) const
{
    quint32 mask = 0;
    const std::pair<ModifierFlag, ModifierRole> roles[] = {{ModifierFlag::shift, ModifierRole::shift},
                                                           {ModifierFlag::control, ModifierRole::control},
                                                           {ModifierFlag::option, ModifierRole::option},
                                                           {ModifierFlag::command, ModifierRole::command}};
    for (const auto& [flag, role] : roles) {
        // A role that several modifier bits play (Alt on Mod1, AltGr on Mod5) is grabbed with its lowest
        // bit alone: X matches a grab's modifiers exactly, so all of them together would match no press.
        const quint32 bits = keymap->modifierMask(role);
        if (flags.testFlag(flag))
            mask |= bits & (~bits + 1);
    }
    return mask;
}

ModifierFlags X11KeyGrab::flagsFor(quint32 state) const
{
    ModifierFlags flags;
    const std::pair<ModifierRole, ModifierFlag> roles[] = {{ModifierRole::shift, ModifierFlag::shift},
                                                           {ModifierRole::control, ModifierFlag::control},
                                                           {ModifierRole::option, ModifierFlag::option},
                                                           {ModifierRole::command, ModifierFlag::command},
                                                           {ModifierRole::capsLock, ModifierFlag::capsLock}};
    for (const auto& [role, flag] : roles) {
        const quint32 mask = keymap->modifierMask(role);
        if (mask && (state & mask))
            flags |= flag;
    }
    return flags;
}

std::optional<X11KeyGrab::Grabbed> X11KeyGrab::grabVariants(const KeyChord& chord, bool* refused)
{
    if (refused)
        *refused = false;
    if (!connection)
        return std::nullopt;
    Display* dpy = connection->display();
    const std::optional<quint32> keysym = X11KeyTable::keysymForKeyCode(chord.keyCode);
    const ::KeyCode keycode = keysym ? XKeysymToKeycode(dpy, *keysym) : 0;
    const quint32 modifiers = maskFor(chord.modifiers);
    if (!keycode || (chord.modifiers && !modifiers))
        return std::nullopt;

    // Caps Lock and Num Lock are part of X's modifier state: grab every combination of them.
    const quint32 capsLock = LockMask;
    const quint32 numLock = XkbKeysymToModifiers(dpy, XK_Num_Lock);
    QList<quint32> variants{0, capsLock};
    if (numLock && numLock != capsLock)
        variants << numLock << (capsLock | numLock);

    Grabbed attempt{chord, *keysym, keycode, modifiers, variants};
    XSync(dpy, False);
    grabErrors = 0;
    firstGrabRequest = NextRequest(dpy);
    previousHandler = XSetErrorHandler(noteGrabError);
    for (quint32 variant : variants)
        XGrabKey(dpy, keycode, modifiers | variant, connection->rootWindow(), False, GrabModeAsync, GrabModeAsync);
    XSync(dpy, False);
    XSetErrorHandler(previousHandler);
    previousHandler = nullptr;
    if (grabErrors > 0) {
        // Another program holds (some of) the combinations: give back those we did get.
        ungrab(attempt);
        if (refused)
            *refused = true;
        return std::nullopt;
    }
    return attempt;
}

bool X11KeyGrab::grab(const KeyChord& chord)
{
    release();
    grabbed = grabVariants(chord);
    return grabbed.has_value();
}

bool X11KeyGrab::isHeldElsewhere(const KeyChord& chord)
{
    if (!connection || (grabbed && grabbed->chord == chord))
        return false;  // a second grab of our own chord would succeed, and ungrabbing it would drop ours
    // A trial grab: X refuses it exactly when another client holds the chord.
    bool refused = false;
    if (auto trial = grabVariants(chord, &refused))
        ungrab(*trial);
    return refused;
}

void X11KeyGrab::ungrab(const Grabbed& grab)
{
    Display* dpy = connection->display();
    for (quint32 variant : grab.variants)
        XUngrabKey(dpy, grab.keycode, grab.modifiers | variant, connection->rootWindow());
    XFlush(dpy);
}

void X11KeyGrab::release()
{
    if (!grabbed)
        return;
    ungrab(*grabbed);
    grabbed.reset();
}

}  // namespace tevu
