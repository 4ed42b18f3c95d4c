#include "X11SelectionReader.h"

#include "X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace tevu {

namespace {

struct Wanted {
    int type;
    Window window;
    Atom property;
};

Bool matches(Display*, XEvent* event, XPointer arg)
{
    const auto* wanted = reinterpret_cast<const Wanted*>(arg);
    if (event->type != wanted->type)
        return False;
    if (event->type == SelectionNotify)
        return event->xselection.requestor == wanted->window
               && (event->xselection.property == wanted->property || event->xselection.property == None);
    return event->xproperty.window == wanted->window && event->xproperty.atom == wanted->property
           && (event->xproperty.state == PropertyNewValue);
}

// Any property change of ours that is already queued (the owner's write of the answer makes one).
Bool staleChange(Display* dpy, XEvent* event, XPointer arg)
{
    const auto* wanted = reinterpret_cast<const Wanted*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == wanted->window
           && event->xproperty.atom == wanted->property;
}

// The bytes of a property value as the owner sent them (Xlib widens 32-bit items to longs).
QByteArray bytesOf(const unsigned char* value, int format, unsigned long count)
{
    if (format == 32) {
        QByteArray bytes(qsizetype(count) * 4, Qt::Uninitialized);
        const auto* items = reinterpret_cast<const unsigned long*>(value);
        for (unsigned long i = 0; i < count; ++i) {
            const quint32 item = quint32(items[i]);
            std::memcpy(bytes.data() + i * 4, &item, 4);
        }
        return bytes;
    }
    return QByteArray(reinterpret_cast<const char*>(value), qsizetype(count) * (format / 8));
}

}  // namespace

X11SelectionReader::X11SelectionReader(X11Connection& x11) : connection(x11)
{
    incr = connection.atom("INCR");
    for (const char* name : {"TEVU_SELECTION_0", "TEVU_SELECTION_1", "TEVU_SELECTION_2", "TEVU_SELECTION_3"})
        properties << connection.atom(name);
    // Increments arrive as property changes on our window.
    XWindowAttributes attributes;
    XGetWindowAttributes(connection.display(), connection.eventWindow(), &attributes);
    XSelectInput(connection.display(), connection.eventWindow(), attributes.your_event_mask | PropertyChangeMask);
}

bool X11SelectionReader::waitFor(int type, unsigned long property, const QDeadlineTimer& deadline, void* event)
{
    Display* dpy = connection.display();
    Wanted wanted{type, connection.eventWindow(), property};
    for (;;) {
        if (XCheckIfEvent(dpy, static_cast<XEvent*>(event), matches, reinterpret_cast<XPointer>(&wanted)))
            return true;
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return false;
        pollfd descriptor{ConnectionNumber(dpy), POLLIN, 0};
        ::poll(&descriptor, 1, int(std::clamp<qint64>(remaining, 1, 100)));
    }
}

std::optional<QByteArray> X11SelectionReader::convert(unsigned long selection, unsigned long target,
                                                      const QDeadlineTimer& deadline, qint64 maxBytes, TakeReply take)
{
    Display* dpy = connection.display();
    const Atom property = properties.at(nextProperty);
    nextProperty = (nextProperty + 1) % properties.size();
    XDeleteProperty(dpy, connection.eventWindow(), property);
    XConvertSelection(dpy, selection, target, property, connection.eventWindow(), CurrentTime);
    XFlush(dpy);

    XEvent event;
    if (!waitFor(SelectionNotify, property, deadline, &event) || event.xselection.property == None)
        return std::nullopt;
    // The notices of the owner writing the answer came before the answer: drop them, so that waiting for
    // increments sees only what follows.
    Wanted stale{PropertyNotify, connection.eventWindow(), property};
    while (XCheckIfEvent(dpy, &event, staleChange, reinterpret_cast<XPointer>(&stale))) {
    }

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    // The length is in 32-bit units; asking for one more than the limit tells a too-large value apart.
    const long maxLength = long(maxBytes / 4 + 1);
    if (XGetWindowProperty(dpy, connection.eventWindow(), property, 0, maxLength, True, AnyPropertyType, &type,
                           &format, &count, &remaining, &value)
            != Success
        || !value) {
        return std::nullopt;
    }
    std::optional<QByteArray> result;
    if (type == incr) {
        // Deleting the property (done by the read above) asks the owner for the first increment.
        const qint64 announced = count > 0 && format == 32 ? qint64(*reinterpret_cast<unsigned long*>(value)) : 0;
        XFree(value);
        return readIncrementally(property, announced, deadline, maxBytes, take);
    }
    if (take.type == 0 || type == take.type) {
        QByteArray bytes = bytesOf(value, format, count);
        if (take.cut && bytes.size() > maxBytes)
            bytes.truncate(maxBytes);
        if (bytes.size() <= maxBytes && (remaining == 0 || take.cut))
            result = std::move(bytes);
    }
    XFree(value);
    // A value read in part is not deleted by the read.
    if (remaining > 0)
        XDeleteProperty(dpy, connection.eventWindow(), property);
    return result;
}

std::optional<QByteArray> X11SelectionReader::readIncrementally(unsigned long property, qint64 announced,
                                                                const QDeadlineTimer& deadline, qint64 maxBytes,
                                                                TakeReply take)
{
    if (announced > maxBytes && !take.cut)
        return std::nullopt;
    Display* dpy = connection.display();
    QByteArray data;
    data.reserve(qsizetype(std::clamp<qint64>(announced, 0, maxBytes)));
    for (;;) {
        XEvent event;
        if (!waitFor(PropertyNotify, property, deadline, &event))
            return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* value = nullptr;
        const long maxLength = long((maxBytes - data.size()) / 4 + 1);
        if (XGetWindowProperty(dpy, connection.eventWindow(), property, 0, maxLength, True, AnyPropertyType, &type,
                               &format, &count, &remaining, &value)
            != Success)
            return std::nullopt;
        const QByteArray chunk = value ? bytesOf(value, format, count) : QByteArray();
        XFree(value);
        // An empty increment ends the transfer.
        if (chunk.isEmpty())
            return data;
        if (take.type != 0 && type != take.type) {
            // Not what was asked for: the owner is left to notice that nobody reads on.
            XDeleteProperty(dpy, connection.eventWindow(), property);
            return std::nullopt;
        }
        data += chunk;
        if (remaining > 0 || data.size() > maxBytes) {
            XDeleteProperty(dpy, connection.eventWindow(), property);
            if (!take.cut)
                return std::nullopt;  // too much: the owner is left to notice that nobody reads on
            data.truncate(maxBytes);
            drain(property, deadline);
            return data;
        }
    }
}

void X11SelectionReader::drain(unsigned long property, const QDeadlineTimer& deadline)
{
    Display* dpy = connection.display();
    for (;;) {
        XEvent event;
        if (!waitFor(PropertyNotify, property, deadline, &event))
            return;
        // Only the size is asked for: the bytes are not wanted.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(dpy, connection.eventWindow(), property, 0, 0, False, AnyPropertyType, &type, &format,
                               &count, &remaining, &value)
            != Success)
            return;
        XFree(value);
        XDeleteProperty(dpy, connection.eventWindow(), property);
        if (remaining == 0)
            return;  // the empty increment: the transfer is over
    }
}

QList<unsigned long> X11SelectionReader::targets(unsigned long selection, const QDeadlineTimer& deadline)
{
    QList<unsigned long> result;
    const std::optional<QByteArray> bytes = convert(selection, connection.atom("TARGETS"), deadline, 64 * 1024);
    if (!bytes)
        return result;
    for (qsizetype i = 0; i + 4 <= bytes->size(); i += 4) {
        quint32 atom = 0;
        std::memcpy(&atom, bytes->constData() + i, 4);
        if (atom != None && !result.contains(atom))
            result << atom;
    }
    return result;
}

}  // namespace tevu
