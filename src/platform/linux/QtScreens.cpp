/*
 * Reports the displays as Qt sees them and merges Qt's per-screen signals into one deferred
 * screensChanged. The main screen is the one holding the active window: Qt's focus window when
 * ours is in front, otherwise the centre of the window manager's active window mapped onto Qt's
 * screens, falling back to the primary. Without an X11 connection, the active-window lookup yields
 * no screen and compositing is assumed.
 */
#include "QtScreens.h"

#include "X11Connection.h"
#include "core/Environment.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tevu {

using namespace std::chrono_literals;

QtScreens::QtScreens(std::shared_ptr<X11Connection> x11) : connection(std::move(x11))
{
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    // A new screen is followed before the change is announced, so that its later geometry or DPI
    // changes are caught as well.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        follow(screen);
        announceChange();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &QtScreens::announceChange);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &QtScreens::announceChange);
}

void QtScreens::follow(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &QtScreens::announceChange);
    connect(screen, &QScreen::availableGeometryChanged, this, &QtScreens::announceChange);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &QtScreens::announceChange);
}

void QtScreens::announceChange()
{
    // One change of the desktop arrives as several signals (geometry, work area, primary): tell once.
    if (changePending)
        return;
    changePending = true;
    // The zero-delay callback lets the other signals of the same burst find changePending set, so
    // listeners hear once.
    env().scheduler->after(0ms, this, [this] {
        changePending = false;
        Q_EMIT screensChanged();
    });
}

QRectF QtScreens::primaryQtGeometry() const
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? QRectF(primary->geometry()) : QRectF();
}

ScreenInfo QtScreens::info(QScreen* screen) const
{
    return ScreenInfo{screen->name(), fromQt(QRectF(screen->geometry())), fromQt(QRectF(screen->availableGeometry())),
                      screen->devicePixelRatio()};
}

QList<ScreenInfo> QtScreens::screens() const
{
    // Primary first, then the rest in Qt's order; when Qt has no primary, every screen is listed.
    QList<ScreenInfo> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        result << info(primary);
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            result << info(screen);
    }
    return result;
}

QScreen* QtScreens::screenOfActiveWindow() const
{
    if (QWindow* focus = QGuiApplication::focusWindow())
        return focus->screen();
    if (!connection)
        return nullptr;
    // Another application is in front: find its window's centre through the window manager.
    Display* dpy = connection->display();
    const Window active = connection->activeWindow();
    XWindowAttributes attributes;
    // No active window, or one destroyed meanwhile, gives no screen, and mainScreen falls back to
    // the primary.
    if (active == None || !XGetWindowAttributes(dpy, active, &attributes))
        return nullptr;
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(dpy, active, connection->rootWindow(), attributes.width / 2, attributes.height / 2, &x, &y,
                          &child);
    // X11 speaks device pixels; Qt's screens keep their origin and scale their size.
    for (QScreen* screen : QGuiApplication::screens()) {
        // For example, a screen at (1920, 0) of 1280×720 at ratio 1.5 covers x 1920 to 3839 and y
        // 0 to 1079 in device pixels.
        const QRect native(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
        if (native.contains(x, y))
            return screen;
    }
    return nullptr;
}

std::optional<ScreenInfo> QtScreens::mainScreen() const
{
    if (QScreen* screen = screenOfActiveWindow())
        return info(screen);
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return info(primary);
    return std::nullopt;
}

bool QtScreens::isCompositing() const
{
    // Without an X connection there is no selection to ask about, so compositing is assumed.
    if (!connection)
        return true;
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(connection->display()));
    return XGetSelectionOwner(connection->display(), connection->atom(name.constData())) != None;
}

QPointF QtScreens::mouseLocation() const
{
    return fromQt(QPointF(QCursor::pos()));
}

}  // namespace tevu
