#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QPointer>

class QQuickWindow;

namespace tevu {

// A frame clock: `frame` once per display refresh while it runs, on the main thread.
class DisplayLink : public QObject {
    Q_OBJECT

public:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    void frame();
};

// The frames of a Qt Quick window: one per frame its render loop draws (paced by the display), asking for
// the next as long as it runs.
class WindowDisplayLink final : public DisplayLink {
    Q_OBJECT

public:
    explicit WindowDisplayLink(QQuickWindow* window);
    ~WindowDisplayLink() override;

    void start() override;
    void stop() override;
    bool isRunning() const override { return running; }

private:
    QPointer<QQuickWindow> window;
    QMetaObject::Connection connection;
    bool running = false;
};

// Frames at a fixed rate on the scheduler's clock: virtual frames in tests.
class SchedulerDisplayLink final : public DisplayLink {
    Q_OBJECT

public:
    explicit SchedulerDisplayLink(Scheduler& scheduler, Duration interval = Duration(16));
    ~SchedulerDisplayLink() override;

    void start() override;
    void stop() override;
    bool isRunning() const override { return timer.isActive(); }

private:
    Scheduler& scheduler;
    Duration interval;
    TimerHandle timer;
};

}  // namespace tevu
