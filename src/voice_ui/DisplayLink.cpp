/*
 * Two frame clocks behind one interface: one follows a Qt Quick window's frames, and the other
 * ticks on a scheduler timer. start and stop may be called repeatedly, and a running clock is
 * never started twice.
 */
#include "DisplayLink.h"

#include <QQuickWindow>

namespace tevu {

WindowDisplayLink::WindowDisplayLink(QQuickWindow* window) : window(window) {}

WindowDisplayLink::~WindowDisplayLink()
{
    stop();
}

void WindowDisplayLink::start()
{
    if (running || !window)
        return;
    running = true;
    // afterAnimating comes on the main thread before each frame is synchronised, whichever render loop runs.
    connection = connect(window, &QQuickWindow::afterAnimating, this, [this] {
        Q_EMIT frame();
        // Asking for another update on each frame keeps the render loop producing frames while the
        // link runs.
        if (running && window)
            window->update();
    });
    // This first update starts the chain of frames.
    window->update();
}

void WindowDisplayLink::stop()
{
    running = false;
    disconnect(connection);
}

SchedulerDisplayLink::SchedulerDisplayLink(Scheduler& scheduler, Duration interval)
    : scheduler(scheduler), interval(interval)
{
}

SchedulerDisplayLink::~SchedulerDisplayLink()
{
    stop();
}

void SchedulerDisplayLink::start()
{
    if (timer.isActive())
        return;
    // At the default 16 ms interval this gives about 62 frames a second.
    timer = scheduler.every(interval, this, [this] { Q_EMIT frame(); });
}

void SchedulerDisplayLink::stop()
{
    timer.cancel();
}

}  // namespace tevu
