#pragma once

#include <QEvent>
#include <QList>
#include <QString>

#include <memory>

struct xkb_compose_table;

namespace tevu {

class X11Keymap;

// Turns key events that reached tevu's own connection (the keys typed while tevu held the keyboard) into the
// key events Qt makes of them for a window: the keysym and text of the layout under each event's state, the
// dead keys composed as the user's locale composes them (the same table Qt's compose input uses). Main thread.
class X11TypedKeys {
public:
    struct Raw {
        bool press = true;
        quint32 keycode = 0;
        quint32 state = 0;  // the core state: modifiers, buttons and the layout group
    };
    struct Typed {
        QEvent::Type type = QEvent::KeyPress;
        int key = 0;  // Qt::Key
        Qt::KeyboardModifiers modifiers;
        quint32 keycode = 0;
        quint32 keysym = 0;
        quint32 state = 0;
        QString text;
    };

    explicit X11TypedKeys(const X11Keymap& keymap);
    ~X11TypedKeys();

    // The events the keys make, in order. A composition the keys begin but do not finish (a dead key last)
    // makes nothing: `unfinished` receives how many keys at the end belong to it.
    QList<Typed> type(const QList<Raw>& keys, qsizetype* unfinished);

    // Qt's key for a keysym and the text it types.
    static int qtKey(quint32 keysym, const QString& text);

private:
    Qt::KeyboardModifiers modifiersOf(quint32 state, quint32 keysym) const;

    const X11Keymap& keymap;
    std::shared_ptr<xkb_compose_table> composeTable;
};

}  // namespace tevu
