#include "X11WindowControl.h"

#include "X11Connection.h"
#include "X11Properties.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <unistd.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace tevu {

namespace {

// _NET_WM_STATE actions and the source of a request (2: a pager or other tool acting for the user).
constexpr long stateRemove = 0;
constexpr long sourceTool = 2;
constexpr long northWestGravity = 1;

struct Extents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

Extents frameExtents(const x11props::Reader& read, unsigned long window)
{
    const QList<unsigned long> values = read.cardinals(window, "_NET_FRAME_EXTENTS");
    if (values.size() != 4)
        return {};
    return {int(values[0]), int(values[1]), int(values[2]), int(values[3])};
}

// The screen's rectangle in the X server's pixels: Qt keeps a screen's origin and scales its size.
QRect nativeGeometry(const QScreen* screen)
{
    return {screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio()};
}

QScreen* screenAt(QPoint nativePoint)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (nativeGeometry(screen).contains(nativePoint))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

}  // namespace

X11WindowControl::X11WindowControl(std::shared_ptr<X11Connection> x11) : connection(std::move(x11))
{
    if (connection && QCoreApplication::instance()) {
        activeWindowAtom = connection->atom("_NET_ACTIVE_WINDOW");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

X11WindowControl::~X11WindowControl()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11WindowControl::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (!activeWindowAtom || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->type != activeWindowAtom)
        return false;
    // Qt hears its own activation requests to the window manager (it watches the root window) and calls the
    // window active on hearing one, whatever the window manager does. A window asked to come to the front
    // before it was mapped asks once it is, even when it was hidden in the meantime (a panel closed at once):
    // Qt then calls a hidden window active while another application has the keyboard (tevu's shortcuts typed
    // there go unheard), and says later that none of tevu's windows is active, which the command bar, open by
    // then, takes for the user leaving it (it hides, and the keys typed into it are lost). The window manager
    // ignores a hidden window's request; so does tevu.
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() && quint64(window->winId()) == request->window)
            return !window->isVisible();
    }
    return false;
}

qint64 X11WindowControl::processOf(unsigned long window) const
{
    const std::optional<unsigned long> pid = connection->cardinalProperty(window, "_NET_WM_PID");
    return pid ? qint64(*pid) : connection->clientProcess(window).value_or(0);
}

std::optional<quint64> X11WindowControl::focusedWindow()
{
    if (!connection)
        return std::nullopt;
    const unsigned long active = connection->activeWindow();
    if (active == None)
        return std::nullopt;
    if (processOf(active) != ::getpid())
        return active;
    // The command bar is in front: the user means the window below it.
    const x11props::Reader read(*connection);
    const QList<unsigned long> stacking = read.windows(connection->rootWindow(), "_NET_CLIENT_LIST_STACKING");
    for (auto window = stacking.rbegin(); window != stacking.rend(); ++window) {
        if (processOf(*window) == ::getpid() || !read.showsInTaskBar(*window)
            || read.hasAtom(read.atoms(*window, "_NET_WM_STATE"), "_NET_WM_STATE_HIDDEN"))
            continue;
        return *window;
    }
    return std::nullopt;
}

std::optional<QRect> X11WindowControl::outerFrame(quint64 window) const
{
    if (!connection)
        return std::nullopt;
    Display* dpy = connection->display();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, window, &attributes))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(dpy, window, connection->rootWindow(), 0, 0, &x, &y, &child))
        return std::nullopt;
    const Extents extents = frameExtents(x11props::Reader(*connection), window);
    return QRect(x - extents.left, y - extents.top, attributes.width + extents.left + extents.right,
                 attributes.height + extents.top + extents.bottom);
}

std::optional<ScreenInfo> X11WindowControl::screenOfWindow(quint64 window)
{
    const std::optional<QRect> frame = outerFrame(window);
    QScreen* screen = frame ? screenAt(frame->center()) : nullptr;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!screen || !primary)
        return std::nullopt;
    const QRect native = nativeGeometry(screen);
    QRect visible = screen->availableGeometry();

    // The work area of the current desktop, which the panels' struts shape; it spans every display.
    const x11props::Reader read(*connection);
    const QList<unsigned long> workAreas = read.cardinals(connection->rootWindow(), "_NET_WORKAREA");
    const QList<unsigned long> current = read.cardinals(connection->rootWindow(), "_NET_CURRENT_DESKTOP");
    const qsizetype desktop = current.isEmpty() ? 0 : qsizetype(current.first());
    if (workAreas.size() >= 4 * (desktop + 1)) {
        const QRect workArea{int(workAreas[4 * desktop]), int(workAreas[4 * desktop + 1]),
                             int(workAreas[4 * desktop + 2]), int(workAreas[4 * desktop + 3])};
        const QRect within = workArea.intersected(native);
        if (!within.isEmpty()) {
            const qreal ratio = screen->devicePixelRatio();
            const QPoint origin = native.topLeft();
            visible = QRect(origin + (within.topLeft() - origin) / ratio, within.size() / ratio);
        }
    }
    const QRectF primaryGeometry(primary->geometry());
    return ScreenInfo{screen->name(), ScreenCoordinates::fromQt(QRectF(screen->geometry()), primaryGeometry),
                      ScreenCoordinates::fromQt(QRectF(visible), primaryGeometry), screen->devicePixelRatio()};
}

bool X11WindowControl::setWindowFrame(quint64 window, const QRectF& frame)
{
    if (!connection || !outerFrame(window))
        return false;
    QScreen* screen = screenAt(frame.center().toPoint());
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPointF origin = screen ? QPointF(screen->geometry().topLeft()) : QPointF();
    const QRect target((origin + (frame.topLeft() - origin) * ratio).toPoint(), (frame.size() * ratio).toSize());

    const x11props::Reader read(*connection);
    // A maximized or full-screen window would keep its size whatever it is asked.
    x11props::sendRootMessage(*connection, window, "_NET_WM_STATE",
                              {stateRemove, long(connection->atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                               long(connection->atom("_NET_WM_STATE_MAXIMIZED_HORZ")), sourceTool, 0});
    x11props::sendRootMessage(*connection, window, "_NET_WM_STATE",
                              {stateRemove, long(connection->atom("_NET_WM_STATE_FULLSCREEN")), 0, sourceTool, 0});

    // The size asked for is the window's own; the frame the window manager adds comes around it.
    const Extents extents = frameExtents(read, window);
    const int width = std::max(1, target.width() - extents.left - extents.right);
    const int height = std::max(1, target.height() - extents.top - extents.bottom);
    if (read.hasAtom(read.atoms(connection->rootWindow(), "_NET_SUPPORTED"), "_NET_MOVERESIZE_WINDOW")) {
        // North-west gravity: x and y place the frame's top-left corner.
        const long flags = northWestGravity | (0xF << 8) | (sourceTool << 12);
        return x11props::sendRootMessage(*connection, window, "_NET_MOVERESIZE_WINDOW",
                                         {flags, target.x(), target.y(), width, height});
    }
    XMoveResizeWindow(connection->display(), window, target.x() + extents.left, target.y() + extents.top,
                      unsigned(width), unsigned(height));
    XFlush(connection->display());
    return true;
}

bool X11WindowControl::activateWindow(quint64 window)
{
    if (!connection || !outerFrame(window))
        return false;
    // As a tool acting for the user: window managers honour it without the focus-stealing checks they
    // apply to applications raising themselves.
    return x11props::sendRootMessage(*connection, window, "_NET_ACTIVE_WINDOW", {sourceTool, CurrentTime, 0, 0, 0});
}

bool X11WindowControl::hasKeyboard(quint64 window)
{
    if (!connection)
        return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(connection->display(), &focus, &revert);
    return window != 0 && quint64(focus) == window;
}

}  // namespace tevu
