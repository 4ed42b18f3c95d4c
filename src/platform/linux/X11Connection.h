#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QImage;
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

    // The first 32-bit value of a window property (a window id, a process id); none when it is not set.
    std::optional<unsigned long> cardinalProperty(unsigned long window, const char* property) const;
    // The window that the window manager calls active (_NET_ACTIVE_WINDOW); 0 for none.
    unsigned long activeWindow() const;
    // The process of the client that created a window or any other resource, as the server knows it.
    std::optional<qint64> clientProcess(unsigned long resource) const;
    // The window's own icon (_NET_WM_ICON) nearest the size asked for; null when it has none.
    QImage windowIcon(unsigned long window, int size) const;

    // Every event that arrives goes to every handler, in the order they were added.
    int addEventHandler(EventHandler handler);
    void removeEventHandler(int id);

    // Waits until the server has handled every request sent so far and hands the events it sent back
    // meanwhile to the handlers: afterwards the handlers' view of the server is current.
    void sync();

private:
    explicit X11Connection(_XDisplay* display);
    void dispatchPending();
    void dispatch(_XEvent& event);

    _XDisplay* dpy;
    unsigned long window = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    struct Handler {
        EventHandler handle;
        bool removed = false;
    };
    std::map<int, Handler> handlers;
    int nextHandler = 1;
    int dispatchDepth = 0;
    bool removedWhileDispatching = false;
    int xresOpcode = -1;
};

}  // namespace tevu
