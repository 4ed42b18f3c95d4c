#include "X11Connection.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace tevu {

std::shared_ptr<X11Connection> X11Connection::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::shared_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::X11Connection(Display* display) : dpy(display)
{
    window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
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

int X11Connection::addEventHandler(EventHandler handler)
{
    const int id = nextHandler++;
    handlers.emplace(id, std::move(handler));
    return id;
}

void X11Connection::removeEventHandler(int id)
{
    handlers.erase(id);
}

void X11Connection::dispatchPending()
{
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        // A handler may remove itself or another: walk a copy of the ids.
        std::vector<int> ids;
        for (const auto& [id, handler] : handlers)
            ids.push_back(id);
        for (int id : ids) {
            if (auto found = handlers.find(id); found != handlers.end())
                found->second(event);
        }
    }
}

}  // namespace tevu
