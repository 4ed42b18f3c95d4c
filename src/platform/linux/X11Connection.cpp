#include "X11Connection.h"

#include <QAbstractEventDispatcher>
#include <QImage>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace tevu {

namespace {
// Other clients' windows come and go while we look at them: a request about a window that has just been
// destroyed fails, and the request's caller sees the failure. Xlib's own handler would end the process.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// At most this many 32-bit values of a window's icons are read (a 256×256 icon is 65 538).
constexpr long maxIconValues = 1 << 20;
}  // namespace

std::shared_ptr<X11Connection> X11Connection::open()
{
    static const bool handlerInstalled = (XSetErrorHandler(ignoreError), true);
    Q_UNUSED(handlerInstalled);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::shared_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::X11Connection(Display* display) : dpy(display)
{
    window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
    int major = 1, minor = 2;
    int eventBase = 0, errorBase = 0;
    if (XResQueryExtension(dpy, &eventBase, &errorBase) && XResQueryVersion(dpy, &major, &minor)
        && (major > 1 || minor >= 2))
        xresOpcode = 0;
    XFlush(dpy);
    notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &X11Connection::dispatchPending);
    // A synchronous request can read events into Xlib's queue without the socket becoming readable
    // again: look at the queue each time the main loop is about to sleep.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (XEventsQueued(dpy, QueuedAlready) > 0)
                dispatchPending();
        });
}

X11Connection::~X11Connection()
{
    notifier.reset();
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
}

unsigned long X11Connection::rootWindow() const
{
    return DefaultRootWindow(dpy);
}

unsigned long X11Connection::atom(const char* name) const
{
    return XInternAtom(dpy, name, False);
}

std::optional<unsigned long> X11Connection::cardinalProperty(unsigned long target, const char* property) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    std::optional<unsigned long> result;
    if (XGetWindowProperty(dpy, target, atom(property), 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &value)
        == Success) {
        // Xlib hands 32-bit items back as longs.
        if (value && count == 1 && format == 32)
            result = *reinterpret_cast<unsigned long*>(value);
        XFree(value);
    }
    return result;
}

unsigned long X11Connection::activeWindow() const
{
    return cardinalProperty(rootWindow(), "_NET_ACTIVE_WINDOW").value_or(None);
}

std::optional<qint64> X11Connection::clientProcess(unsigned long resource) const
{
    if (xresOpcode < 0 || resource == None)
        return std::nullopt;
    XResClientIdSpec query{resource, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    std::optional<qint64> pid;
    if (XResQueryClientIds(dpy, 1, &query, &count, &values) == Success) {
        for (long i = 0; i < count; ++i) {
            const pid_t found = XResGetClientPid(&values[i]);
            if (found > 0)
                pid = found;
        }
        XResClientIdsDestroy(count, values);
    }
    return pid;
}

QImage X11Connection::windowIcon(unsigned long window, int size) const
{
    if (window == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(dpy, window, atom("_NET_WM_ICON"), 0,
                           maxIconValues, False, XA_CARDINAL, &type, &format, &count, &remaining, &value)
            != Success
        || !value) {
        return {};
    }
    // width, height, then width×height ARGB pixels, for each size the window offers (as longs in Xlib).
    const auto* values = reinterpret_cast<const unsigned long*>(value);
    QImage best;
    for (unsigned long at = 0; at + 2 <= count;) {
        const unsigned long width = values[at], height = values[at + 1];
        if (width == 0 || height == 0 || width > 4096 || height > 4096 || at + 2 + width * height > count)
            break;
        const bool better = best.isNull()
                            || (best.width() < size ? int(width) > best.width()
                                                    : int(width) >= size && int(width) < best.width());
        if (better) {
            QImage image(int(width), int(height), QImage::Format_ARGB32);
            for (unsigned long y = 0; y < height; ++y) {
                auto* line = reinterpret_cast<quint32*>(image.scanLine(int(y)));
                for (unsigned long x = 0; x < width; ++x)
                    line[x] = quint32(values[at + 2 + y * width + x]);
            }
            best = image;
        }
        at += 2 + width * height;
    }
    XFree(value);
    return best;
}

int X11Connection::addEventHandler(EventHandler handler)
{
    const int id = nextHandler++;
    handlers.emplace(id, Handler{std::move(handler)});
    return id;
}

void X11Connection::removeEventHandler(int id)
{
    const auto found = handlers.find(id);
    if (found == handlers.end())
        return;
    // While an event is being handed out the entry stays (marked), so that the walk over the map and the
    // handler that may be running stay valid.
    if (dispatchDepth > 0) {
        found->second.removed = true;
        removedWhileDispatching = true;
    } else {
        handlers.erase(found);
    }
}

void X11Connection::sync()
{
    XSync(dpy, False);
    dispatchPending();
}

void X11Connection::dispatch(XEvent& event)
{
    ++dispatchDepth;
    // A handler added meanwhile is in the map already and sees this event too; that is harmless.
    for (auto& [id, handler] : handlers) {
        if (!handler.removed)
            handler.handle(event);
    }
    if (--dispatchDepth == 0 && removedWhileDispatching) {
        std::erase_if(handlers, [](const auto& entry) { return entry.second.removed; });
        removedWhileDispatching = false;
    }
}

void X11Connection::dispatchPending()
{
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        dispatch(event);
    }
}

}  // namespace tevu
