/*
 * Turns raw X11 key events into Qt key events, each with its Qt key, modifiers, keysym and text,
 * and runs presses through an xkbcommon compose state built from the locale's compose table. Each
 * call to type() starts a new compose state. If a sequence is still under way when the keys run
 * out, the events from its first key on are left out, and `*unfinished` counts those trailing
 * keys.
 */
#include "X11TypedKeys.h"

#include "X11KeyTable.h"
#include "X11KeyTranslator.h"

#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <QByteArray>

#include <cstdlib>
#include <utility>

namespace tevu {

namespace {

// The locale whose compose table Qt's compose input reads.
QByteArray composeLocale()
{
    // The first non-empty of these wins, in this order; "C" is used when none is set.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            return value;
    }
    return "C";
}

std::shared_ptr<xkb_compose_table> loadComposeTable()
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Without a context there is no table, and type() then composes nothing.
    if (!context)
        return nullptr;
    xkb_compose_table* table =
        xkb_compose_table_new_from_locale(context, composeLocale().constData(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    // Null when the locale has no compose table; the table is freed when its last owner lets go of
    // it.
    return table ? std::shared_ptr<xkb_compose_table>(table, xkb_compose_table_unref) : nullptr;
}

struct ComposeStateFree {
    void operator()(xkb_compose_state* state) const { xkb_compose_state_unref(state); }
};

}  // namespace

X11TypedKeys::X11TypedKeys(const X11Keymap& keymap) : keymap(keymap), composeTable(loadComposeTable()) {}

X11TypedKeys::~X11TypedKeys() = default;

int X11TypedKeys::qtKey(quint32 keysym, const QString& text)
{
    // Keypad keys map to the same Qt keys as their plain ones; modifiersOf() tells them apart with
    // the keypad modifier.
    static const std::pair<quint32, int> keys[] = {
        {XK_Return, Qt::Key_Return},       {XK_KP_Enter, Qt::Key_Enter},       {XK_BackSpace, Qt::Key_Backspace},
        {XK_Delete, Qt::Key_Delete},       {XK_KP_Delete, Qt::Key_Delete},     {XK_Escape, Qt::Key_Escape},
        {XK_Tab, Qt::Key_Tab},             {XK_ISO_Left_Tab, Qt::Key_Backtab}, {XK_Left, Qt::Key_Left},
        {XK_Right, Qt::Key_Right},         {XK_Up, Qt::Key_Up},                {XK_Down, Qt::Key_Down},
        {XK_KP_Left, Qt::Key_Left},        {XK_KP_Right, Qt::Key_Right},       {XK_KP_Up, Qt::Key_Up},
        {XK_KP_Down, Qt::Key_Down},        {XK_Home, Qt::Key_Home},            {XK_End, Qt::Key_End},
        {XK_KP_Home, Qt::Key_Home},        {XK_KP_End, Qt::Key_End},           {XK_Prior, Qt::Key_PageUp},
        {XK_Next, Qt::Key_PageDown},       {XK_Insert, Qt::Key_Insert},        {XK_space, Qt::Key_Space},
        {XK_Shift_L, Qt::Key_Shift},       {XK_Shift_R, Qt::Key_Shift},        {XK_Control_L, Qt::Key_Control},
        {XK_Control_R, Qt::Key_Control},   {XK_Alt_L, Qt::Key_Alt},            {XK_Alt_R, Qt::Key_Alt},
        {XK_Meta_L, Qt::Key_Meta},         {XK_Meta_R, Qt::Key_Meta},          {XK_Super_L, Qt::Key_Super_L},
        {XK_Super_R, Qt::Key_Super_R},     {XK_Caps_Lock, Qt::Key_CapsLock},   {XK_ISO_Level3_Shift, Qt::Key_AltGr},
    };
    for (const auto& [sym, key] : keys) {
        if (sym == keysym)
            return key;
    }
    // A key that types a character is that character's key (Qt's keys for letters are their capitals).
    if (!text.isEmpty() && text.at(0).isPrint())
        return int(text.toUpper().toUcs4().value(0));
    // Reached when nothing in the table matches and the text is empty or does not print, as with
    // function keys; for example text "a" gives 'A', which is Qt::Key_A.
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers X11TypedKeys::modifiersOf(quint32 state, quint32 keysym) const
{
    Qt::KeyboardModifiers modifiers;
    // Each modifier role the keymap reports becomes one Qt modifier.
    const std::pair<ModifierRole, Qt::KeyboardModifier> roles[] = {{ModifierRole::shift, Qt::ShiftModifier},
                                                                  {ModifierRole::command, Qt::ControlModifier},
                                                                  {ModifierRole::option, Qt::AltModifier},
                                                                  {ModifierRole::control, Qt::MetaModifier}};
    for (const auto& [role, modifier] : roles) {
        if (state & keymap.modifierMask(role))
            modifiers |= modifier;
    }
    // Every keysym in this range belongs to the keypad.
    if (keysym >= XK_KP_Space && keysym <= XK_KP_9)
        modifiers |= Qt::KeypadModifier;
    return modifiers;
}

QList<X11TypedKeys::Typed> X11TypedKeys::type(const QList<Raw>& keys, qsizetype* unfinished)
{
    QList<Typed> typed;
    // Null when no compose table was loaded; then every press types itself.
    std::unique_ptr<xkb_compose_state, ComposeStateFree> compose(
        composeTable ? xkb_compose_state_new(composeTable.get(), XKB_COMPOSE_STATE_NO_FLAGS) : nullptr);
    // Where the composition under way began: among the keys, and among the events made.
    qsizetype composingFrom = -1;
    qsizetype typedBefore = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const Raw& raw = keys[i];
        quint32 keysym = keymap.keysym(raw.keycode, raw.state);
        QString text = X11KeyTable::text(keysym);
        if (raw.press && compose) {
            // As Qt's compose input: a press that starts or goes on with a sequence types nothing; the one
            // that ends it types the sequence's text; one that breaks it types itself.
            const bool accepted = xkb_compose_state_feed(compose.get(), keysym) == XKB_COMPOSE_FEED_ACCEPTED;
            switch (xkb_compose_state_get_status(compose.get())) {
            case XKB_COMPOSE_COMPOSING:
                // A press the table does not take while a sequence is under way, such as Shift, is
                // typed as itself and does not end the sequence.
                if (accepted) {
                    if (composingFrom < 0) {
                        composingFrom = i;
                        typedBefore = typed.size();
                    }
                    continue;
                }
                break;
            case XKB_COMPOSE_COMPOSED: {
                // The composed text replaces the key's own; the keysym is replaced only when the
                // result is a single keysym, since get_one_sym gives 0 otherwise.
                char buffer[64] = {};
                xkb_compose_state_get_utf8(compose.get(), buffer, sizeof buffer);
                text = QString::fromUtf8(buffer);
                if (const xkb_keysym_t composed = xkb_compose_state_get_one_sym(compose.get()))
                    keysym = composed;
                xkb_compose_state_reset(compose.get());
                composingFrom = -1;
                break;
            }
            // The press that broke the sequence is typed as itself, and the keys before it stay
            // swallowed.
            case XKB_COMPOSE_CANCELLED:
                xkb_compose_state_reset(compose.get());
                composingFrom = -1;
                break;
            case XKB_COMPOSE_NOTHING:
                break;
            }
        }
        // Releases never feed the compose state, so the release of a key inside a sequence still
        // makes an event.
        typed << Typed{raw.press ? QEvent::KeyPress : QEvent::KeyRelease, qtKey(keysym, text),
                       modifiersOf(raw.state, keysym), raw.keycode, keysym, raw.state, text};
    }
    *unfinished = 0;
    // For example, for Multi_key press, Multi_key release and apostrophe press, the sequence began
    // at key 0 with no events before it, so every event is removed and `*unfinished` is 3.
    if (composingFrom >= 0) {
        typed.resize(typedBefore);
        *unfinished = keys.size() - composingFrom;
    }
    return typed;
}

}  // namespace tevu
