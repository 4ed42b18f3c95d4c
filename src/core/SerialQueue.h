#pragma once

#include "Scheduler.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tevu {

// Runs tasks one at a time, in order, away from the main thread (the audio capture's state lives on such
// queues). Delays go through the scheduler so that tests drive them. In Manual mode nothing runs until the
// owner calls runUntilIdle(), on the caller's thread: tests use it to step a queue deterministically.
// In Caller mode every task runs at once on the thread that submits it, one at a time under the queue's
// lock: for a queue that only guards a flag, where a hop to another thread would cost more than the task.
class SerialQueue {
public:
    enum class Mode { Thread, Manual, Caller };

    SerialQueue(QString name, Scheduler& scheduler, Mode mode = Mode::Thread);
    ~SerialQueue();  // runs what is queued, then stops

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);  // Caller mode: runs it before returning
    // Runs task on the queue and waits for it. Called from a task of this same queue it runs inline,
    // since waiting for itself would never end.
    void sync(const std::function<void()>& task);
    TimerHandle asyncAfter(Duration delay, std::function<void()> task);

    // True inside a task of this queue.
    bool isCurrent() const;
    // Manual mode: runs every queued task (and those they queue) here. Thread mode: waits until the
    // queue has run everything queued before the call.
    void runUntilIdle();

    const QString& name() const { return queueName; }

private:
    void workerLoop();
    void runTask(const std::function<void()>& task);

    QString queueName;
    Scheduler& scheduler;
    Mode mode;
    // Shared with delayed calls, which may outlive the queue: a late one lands in a queue nobody runs.
    struct Tasks {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> queued;
        bool stopping = false;
        // Caller mode: held while a task runs, so that tasks of every thread take turns.
        std::mutex exclusive;
        const SerialQueue* owner = nullptr;
        bool runsOnCaller = false;
        void push(std::function<void()> task);
        void runExclusive(const std::function<void()>& task);
    };
    std::shared_ptr<Tasks> state = std::make_shared<Tasks>();
    std::thread worker;
};

}  // namespace tevu
