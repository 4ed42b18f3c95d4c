#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;
struct _XDisplay;
union _XEvent;

namespace tevu {

// A private Xlib connection to the X server of DISPLAY, serviced on the main thread. Qt keeps its own
// connection to itself; this one is for the parts of the platform layer that watch the server (selection
// owners, the keymap, the active window) without getting in Qt's way.
class X11Connection : public QObject {
    Q_OBJECT

public:
    using EventHandler = std::function<void(_XEvent&)>;

    // Empty when there is no X server to talk to.
    static std::shared_ptr<X11Connection> open();
    ~X11Connection() override;

    _XDisplay* display() const { return dpy; }
    unsigned long rootWindow() const;
    // An unmapped window of our own, to receive the events we select.
    unsigned long eventWindow() const { return window; }
    unsigned long atom(const char* name) const;

    // Every event that arrives goes to every handler, in the order they were added.
    int addEventHandler(EventHandler handler);
    void removeEventHandler(int id);

private:
    explicit X11Connection(_XDisplay* display);
    void dispatchPending();

    _XDisplay* dpy;
    unsigned long window = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::map<int, EventHandler> handlers;
    int nextHandler = 1;
};

}  // namespace tevu
