/*
 * Reads window properties through one Xlib helper that asks for up to maxItems items of one type
 * and keeps them only when the reply has 32-bit items of exactly that type; windows, atoms and
 * cardinals differ only in the type asked. Text is read in any type with 8-bit items. title,
 * windowClass and showsInTaskBar build on these reads, and sendRootMessage sends an EWMH client
 * message to the root window. A failed read yields an empty result.
 */
#include "X11Properties.h"

#include "X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tevu::x11props {

namespace {

// At most this many items of a list property are read.
constexpr long maxItems = 4096;

QList<unsigned long> longs(const X11Connection& connection, unsigned long window, const char* property, Atom wanted)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    QList<unsigned long> result;
    // The length is counted in 32-bit units, so a longer list is cut at maxItems items; remaining
    // is not looked at.
    if (XGetWindowProperty(connection.display(), window, connection.atom(property), 0, maxItems, False, wanted, &type,
                           &format, &count, &remaining, &value)
        != Success)
        return result;
    // Xlib hands 32-bit items back as longs.
    if (value && format == 32 && type == wanted) {
        const auto* items = reinterpret_cast<const unsigned long*>(value);
        result.reserve(qsizetype(count));
        for (unsigned long i = 0; i < count; ++i)
            result << items[i];
    }
    // A returned buffer is freed whether or not its items were kept, as on a type mismatch.
    if (value)
        XFree(value);
    return result;
}

}  // namespace

QList<unsigned long> Reader::windows(unsigned long window, const char* property) const
{
    return longs(connection, window, property, XA_WINDOW);
}

QList<unsigned long> Reader::atoms(unsigned long window, const char* property) const
{
    return longs(connection, window, property, XA_ATOM);
}

QList<unsigned long> Reader::cardinals(unsigned long window, const char* property) const
{
    return longs(connection, window, property, XA_CARDINAL);
}

QString Reader::text(unsigned long window, const char* property) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    QString result;
    // With maxItems counted in 32-bit units, at most 16384 bytes of text are read.
    if (XGetWindowProperty(connection.display(), window, connection.atom(property), 0, maxItems, False,
                           AnyPropertyType, &type, &format, &count, &remaining, &value)
        != Success)
        return result;
    if (value && format == 8) {
        const QByteArray bytes(reinterpret_cast<const char*>(value), qsizetype(count));
        // Only STRING is decoded as Latin-1; any other 8-bit type, UTF8_STRING among them, is
        // decoded as UTF-8.
        result = type == XA_STRING ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    }
    if (value)
        XFree(value);
    return result;
}

QString Reader::title(unsigned long window) const
{
    const QString name = text(window, "_NET_WM_NAME");
    // An empty _NET_WM_NAME, whether unset or set to nothing, falls back to WM_NAME.
    return name.isEmpty() ? text(window, "WM_NAME") : name;
}

void Reader::windowClass(unsigned long window, QString* instanceName, QString* className) const
{
    XClassHint hint{nullptr, nullptr};
    // On failure both outputs keep whatever the caller put in them.
    if (!XGetClassHint(connection.display(), window, &hint))
        return;
    *instanceName = QString::fromLocal8Bit(hint.res_name);
    *className = QString::fromLocal8Bit(hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);
}

bool Reader::hasAtom(const QList<unsigned long>& list, const char* name) const
{
    return list.contains(connection.atom(name));
}

bool Reader::showsInTaskBar(unsigned long window) const
{
    // The skip-taskbar state wins over any window type.
    if (hasAtom(atoms(window, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR"))
        return false;
    const QList<unsigned long> types = atoms(window, "_NET_WM_WINDOW_TYPE");
    if (!types.isEmpty())
        return hasAtom(types, "_NET_WM_WINDOW_TYPE_NORMAL");
    // Without a type, a window transient for another is a dialog.
    Window owner = None;
    // A typeless window whose WM_TRANSIENT_FOR names another window gives false; one without the
    // hint, or with it set to None, gives true.
    return !XGetTransientForHint(connection.display(), window, &owner) || owner == None;
}

bool sendRootMessage(const X11Connection& connection, unsigned long window, const char* messageType,
                     const std::array<long, 5>& data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = connection.atom(messageType);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[size_t(i)];
    // The root window gets it with both substructure masks so that the window manager selecting
    // them there receives it; a nonzero status only means the event could be sent, not that anyone
    // acted on it.
    const Status sent = XSendEvent(connection.display(), connection.rootWindow(), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Flushed so the request leaves now instead of waiting in Xlib's buffer.
    XFlush(connection.display());
    return sent != 0;
}

}  // namespace tevu::x11props
