#include "X11SelectionReader.h"

#include "X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace tevu {

namespace {

// A reader keeps at most this many windows: beyond it, the one whose dropped transfer was heard of last
// the longest ago is taken back (its owner has most likely given up).
constexpr size_t maxRequestors = 4;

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

ReadBudget::ReadBudget(qint64 silenceMs, qint64 longestMs)
    : silenceMs(silenceMs), quiet(silenceMs), whole(longestMs)
{
}

void ReadBudget::progressed()
{
    quiet.setRemainingTime(silenceMs);
}

QDeadlineTimer ReadBudget::deadline() const
{
    return quiet.deadline() < whole.deadline() ? quiet : whole;
}

X11SelectionReader::X11SelectionReader(X11Connection& x11) : connection(x11)
{
    incr = connection.atom("INCR");
    for (const char* name : {"TEVU_SELECTION_0", "TEVU_SELECTION_1", "TEVU_SELECTION_2", "TEVU_SELECTION_3"})
        properties << connection.atom(name);
    requestors.reserve(maxRequestors);
    // Increments of transfers being dropped arrive while the main loop runs.
    handler = connection.addEventHandler([this](XEvent& event) {
        for (Requestor& requestor : requestors) {
            if (requestor.dropping == 0)
                continue;
            if (event.type == PropertyNotify && event.xproperty.state == PropertyNewValue
                && requestor.window == event.xproperty.window && requestor.dropping == event.xproperty.atom) {
                dropStep(requestor);
            } else if (event.type == SelectionNotify && event.xselection.requestor == requestor.window
                       && event.xselection.property == None && !requestor.increments) {
                requestor.dropping = 0;  // a late refusal: nothing comes
            }
        }
    });
}

X11SelectionReader::~X11SelectionReader()
{
    connection.removeEventHandler(handler);
    for (const Requestor& requestor : requestors)
        XDestroyWindow(connection.display(), requestor.window);
    XFlush(connection.display());
}

X11SelectionReader::Requestor& X11SelectionReader::freeRequestor()
{
    for (Requestor& requestor : requestors) {
        if (requestor.dropping == 0)
            return requestor;
    }
    if (requestors.size() < maxRequestors) {
        Display* dpy = connection.display();
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;  // replies and increments arrive as property changes
        Requestor requestor;
        requestor.window = XCreateWindow(dpy, connection.rootWindow(), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                         CopyFromParent, CWEventMask, &attributes);
        requestors.push_back(requestor);
        return requestors.back();
    }
    Requestor& oldest = *std::max_element(requestors.begin(), requestors.end(), [](const Requestor& a, const Requestor& b) {
        return a.lastHeard.elapsed() < b.lastHeard.elapsed();
    });
    oldest.dropping = 0;
    oldest.increments = false;
    return oldest;
}

bool X11SelectionReader::waitFor(int type, const Requestor& requestor, unsigned long property, ReadBudget& budget,
                                 void* event)
{
    Display* dpy = connection.display();
    Wanted wanted{type, requestor.window, property};
    for (;;) {
        if (XCheckIfEvent(dpy, static_cast<XEvent*>(event), matches, reinterpret_cast<XPointer>(&wanted))) {
            budget.progressed();
            return true;
        }
        if (!waitForMore(budget))
            return false;
    }
}

bool X11SelectionReader::waitForMore(ReadBudget& budget)
{
    // The owner may hold a new request back until a transfer it already runs to us has ended.
    if (dropArrived()) {
        budget.progressed();
        return true;
    }
    const qint64 remaining = budget.deadline().remainingTime();
    if (remaining == 0)
        return false;
    pollfd descriptor{ConnectionNumber(connection.display()), POLLIN, 0};
    ::poll(&descriptor, 1, int(std::clamp<qint64>(remaining, 1, 100)));
    return true;
}

void X11SelectionReader::endDroppedTransfers(ReadBudget& budget)
{
    const auto underWay = [&] {
        return std::any_of(requestors.begin(), requestors.end(), [&](const Requestor& requestor) {
            return requestor.dropping != 0 && requestor.increments
                   && requestor.lastHeard.elapsed() < budget.silence();
        });
    };
    while (underWay() && waitForMore(budget)) {
    }
}

std::optional<QByteArray> X11SelectionReader::convert(unsigned long selection, unsigned long target, ReadBudget& budget,
                                                      qint64 maxBytes, TakeReply take)
{
    Display* dpy = connection.display();
    // Owners such as xclip run one transfer at a time and leave any other request unanswered meanwhile.
    endDroppedTransfers(budget);
    Requestor& requestor = freeRequestor();
    const Atom property = properties.at(nextProperty);
    nextProperty = (nextProperty + 1) % properties.size();
    XDeleteProperty(dpy, requestor.window, property);
    XConvertSelection(dpy, selection, target, property, requestor.window, CurrentTime);
    XFlush(dpy);

    XEvent event;
    if (!waitFor(SelectionNotify, requestor, property, budget, &event)) {
        drop(requestor, property, false);  // its answer may still come
        return std::nullopt;
    }
    if (event.xselection.property == None)
        return std::nullopt;
    // The notices of the owner writing the answer came before the answer: drop them, so that waiting for
    // increments sees only what follows.
    Wanted stale{PropertyNotify, requestor.window, property};
    while (XCheckIfEvent(dpy, &event, staleChange, reinterpret_cast<XPointer>(&stale))) {
    }

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    // The length is in 32-bit units; asking for one more than the limit tells a too-large value apart.
    const long maxLength = long(maxBytes / 4 + 1);
    if (XGetWindowProperty(dpy, requestor.window, property, 0, maxLength, True, AnyPropertyType, &type, &format,
                           &count, &remaining, &value)
            != Success
        || !value) {
        return std::nullopt;
    }
    std::optional<QByteArray> result;
    if (type == incr) {
        // Deleting the property (done by the read above) asks the owner for the first increment.
        const qint64 announced = count > 0 && format == 32 ? qint64(*reinterpret_cast<unsigned long*>(value)) : 0;
        XFree(value);
        return readIncrementally(requestor, property, announced, budget, maxBytes, take);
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
        XDeleteProperty(dpy, requestor.window, property);
    return result;
}

std::optional<QByteArray> X11SelectionReader::readIncrementally(Requestor& requestor, unsigned long property,
                                                                qint64 announced, ReadBudget& budget, qint64 maxBytes,
                                                                TakeReply take)
{
    if (announced > maxBytes && !take.cut) {
        drop(requestor, property, true);
        return std::nullopt;
    }
    Display* dpy = connection.display();
    QByteArray data;
    data.reserve(qsizetype(std::clamp<qint64>(announced, 0, maxBytes)));
    for (;;) {
        XEvent event;
        if (!waitFor(PropertyNotify, requestor, property, budget, &event)) {
            drop(requestor, property, true);
            return std::nullopt;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* value = nullptr;
        const long maxLength = long((maxBytes - data.size()) / 4 + 1);
        if (XGetWindowProperty(dpy, requestor.window, property, 0, maxLength, True, AnyPropertyType, &type, &format,
                               &count, &remaining, &value)
            != Success) {
            drop(requestor, property, true);
            return std::nullopt;
        }
        const QByteArray chunk = value ? bytesOf(value, format, count) : QByteArray();
        XFree(value);
        // An empty increment ends the transfer.
        if (chunk.isEmpty())
            return data;
        if (take.type != 0 && type != take.type) {
            // Not what was asked for: the rest is dropped.
            XDeleteProperty(dpy, requestor.window, property);
            drop(requestor, property, true);
            return std::nullopt;
        }
        data += chunk;
        if (remaining > 0 || data.size() > maxBytes) {
            XDeleteProperty(dpy, requestor.window, property);
            drop(requestor, property, true);
            if (!take.cut)
                return std::nullopt;  // too much
            data.truncate(maxBytes);
            return data;
        }
    }
}

void X11SelectionReader::drop(Requestor& requestor, unsigned long property, bool increments)
{
    requestor.dropping = property;
    requestor.increments = increments;
    requestor.lastHeard.start();
    XFlush(connection.display());
    // What arrived meanwhile is already in the queue: the handlers would see its notices only after the
    // main loop turns.
    dropArrived();
}

bool X11SelectionReader::dropArrived()
{
    Display* dpy = connection.display();
    bool arrived = false;
    for (Requestor& requestor : requestors) {
        if (requestor.dropping == 0)
            continue;
        Wanted wanted{PropertyNotify, requestor.window, requestor.dropping};
        XEvent event;
        while (requestor.dropping != 0
               && XCheckIfEvent(dpy, &event, matches, reinterpret_cast<XPointer>(&wanted))) {
            dropStep(requestor);
            arrived = true;
        }
    }
    return arrived;
}

void X11SelectionReader::dropStep(Requestor& requestor)
{
    Display* dpy = connection.display();
    // Only the type and the size are asked for: the bytes are not wanted.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(dpy, requestor.window, requestor.dropping, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &remaining, &value)
        != Success)
        return;
    XFree(value);
    if (type == None)
        return;  // a notice of a value already taken
    requestor.lastHeard.start();
    XDeleteProperty(dpy, requestor.window, requestor.dropping);
    XFlush(dpy);
    if (type == incr) {
        requestor.increments = true;  // a late answer that starts a transfer: deleting it asked for the rest
        return;
    }
    // The empty increment ends a transfer; a late answer of one piece is all there was.
    if (!requestor.increments || remaining == 0) {
        requestor.dropping = 0;
        requestor.increments = false;
    }
}

QList<unsigned long> X11SelectionReader::targets(unsigned long selection, ReadBudget& budget)
{
    QList<unsigned long> result;
    const std::optional<QByteArray> bytes = convert(selection, connection.atom("TARGETS"), budget, 64 * 1024);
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
