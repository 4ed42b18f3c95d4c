#pragma once

#include "platform/KeyGrab.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <memory>
#include <optional>

namespace tevu {

class X11Connection;
class X11TypedKeys;
class XkbKeymap;

// The command bar's chord, held by the key holder (tevu-key-holder, see KeyHolder.h): a program of its own
// that tevu starts and asks over a socket. The chord is a passive key grab on the root window (XGrabKey),
// grabbed once for each combination of the lock modifiers (Caps Lock, Num Lock), since X matches a grab's
// modifiers exactly; a grab that another client holds fails as a whole.
//
// At the chord the holder takes the keyboard before the server goes on, so that no key typed after it
// reaches another window; the kept keys reach tevu's window as Qt's key events, typed by the server's layout
// under each key's state and composed as the locale composes dead keys; they are sent one after the other,
// in order (Qt itself, handed a burst of keys, puts a composed letter before the keys typed ahead of it).
// The keyboard never waits for tevu: the holder runs while tevu is stopped or stuck, and a hold ends when
// tevu stops and after keyboardHoldLimit. tevu waits for the holder's answers a bounded time: a holder
// that does not answer is ended (which frees whatever it held) and started again.
class X11KeyGrab final : public KeyGrab {
    Q_OBJECT

public:
    // connection: tevu's private connection on the main thread, for the layout's keycodes; keymap: the
    // layout of its server, shared with the other parts on that connection; without one the grab loads
    // its own. holdLimit: how long the keyboard is held at most (tests shorten or lengthen it).
    explicit X11KeyGrab(std::shared_ptr<X11Connection> connection, std::shared_ptr<XkbKeymap> keymap = {},
                        std::chrono::milliseconds holdLimit = keyboardHoldLimit);

    // The key holder's program: beside tevu's own, else the one of the build.
    static QString holderProgram();
    // How long tevu waits for an answer of the holder at most.
    static constexpr std::chrono::milliseconds answerWait{3000};
    // How often a holder that ended is started again in a run.
    static constexpr int holderRestarts = 3;
    ~X11KeyGrab() override;

    bool grab(const KeyChord& chord) override;
    void release() override;
    bool isGrabbed() const override { return grabbed.has_value(); }
    bool isHeldElsewhere(const KeyChord& chord) override;
    void handHeldKeysTo(quint64 window) override;
    void dropHeldKeys() override;
    bool isHoldingKeyboard() const override;

    // The grab's keys, modifiers and lock variants in X's terms.
    struct Keys {
        quint32 keycode = 0;
        quint32 modifiers = 0;
        QList<quint32> variants;
        quint32 escape = 0;  // the key that ends a hold at once
    };

private:
    class Holder;

    std::optional<Keys> keysFor(const KeyChord& chord) const;
    quint32 maskFor(ModifierFlags flags) const;
    ModifierFlags flagsFor(quint32 state) const;
    void chordPressed(quint32 state);
    void windowFocused(quint64 window);
    // The kept keys go to the window once both the server and Qt give it the keyboard.
    void deliverWhenReady();
    void forgetHandOver();
    void startHolder();
    // The holder ended (it crashed, or was ended because it did not answer): a new one takes the chord.
    void holderLost();

    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<XkbKeymap> keymap;
    std::chrono::milliseconds holdLimit;
    std::unique_ptr<X11TypedKeys> typing;
    std::optional<KeyChord> grabbed;
    struct HandOver {
        quint64 window = 0;
        QPointer<QWindow> qtWindow;
        bool serverFocused = false;
        QMetaObject::Connection activated;
    };
    std::optional<HandOver> handOver;
    std::unique_ptr<Holder> holder;
    int restarts = 0;
};

}  // namespace tevu
