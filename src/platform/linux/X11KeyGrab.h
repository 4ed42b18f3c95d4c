#pragma once

#include "platform/KeyGrab.h"

#include <QList>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <memory>
#include <optional>

namespace tevu {

class X11Connection;
class X11TypedKeys;
class XkbKeymap;

// A passive key grab on the root window (XGrabKey). The chord is grabbed once for each combination of the
// lock modifiers (Caps Lock, Num Lock), since X matches a grab's modifiers exactly; a grab that another
// client holds fails as a whole.
//
// The grab freezes the keyboard when the chord goes down, and the keyboard is taken at once (XGrabKeyboard)
// before the server goes on, so that no key typed after the chord reaches another window. The kept keys
// reach tevu's window as Qt's key events, typed by the server's layout under each key's state and composed as
// the locale composes dead keys; they are sent one after the other, in order (Qt itself, handed a burst of
// keys, puts a composed letter before the keys typed ahead of it). The grab lives on a connection and a
// thread of its own: a frozen keyboard waits for that thread only, never for a busy main thread, and the
// hold ends after keyboardHoldLimit even when the main thread is stuck.
class X11KeyGrab final : public KeyGrab {
    Q_OBJECT

public:
    // connection: tevu's private connection on the main thread, for the layout's keycodes; keymap: the
    // layout of its server, shared with the other parts on that connection; without one the grab loads
    // its own. holdLimit: how long the keyboard is held at most (tests shorten or lengthen it).
    explicit X11KeyGrab(std::shared_ptr<X11Connection> connection, std::shared_ptr<XkbKeymap> keymap = {},
                        std::chrono::milliseconds holdLimit = keyboardHoldLimit);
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
    // Runs `work` on the holder's thread and waits for it.
    void onHolder(const std::function<void()>& work) const;

    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<XkbKeymap> keymap;
    std::unique_ptr<X11TypedKeys> typing;
    std::optional<KeyChord> grabbed;
    struct HandOver {
        quint64 window = 0;
        QPointer<QWindow> qtWindow;
        bool serverFocused = false;
        QMetaObject::Connection activated;
    };
    std::optional<HandOver> handOver;
    QThread thread;
    Holder* holder = nullptr;  // lives on `thread`
};

}  // namespace tevu
