/*
 * Runs submitted tasks one at a time. In Thread mode a worker thread drains a shared deque, in
 * Manual mode runUntilIdle() drains it on the caller's thread, and in Caller mode push() runs each
 * task at once under an exclusive mutex. A thread-local pointer records whose task runs on the
 * current thread, and isCurrent() and the inline paths of sync() and runExclusive() rely on it.
 */
#include "SerialQueue.h"

#include <future>

namespace tevu {

namespace {
// Saved and restored around each task, so nested runs of different queues on one thread put the
// outer queue back afterwards.
thread_local const SerialQueue* runningQueue = nullptr;
}

SerialQueue::SerialQueue(QString name, Scheduler& scheduler, Mode mode)
    : queueName(std::move(name)), scheduler(scheduler), mode(mode)
{
    state->owner = this;
    state->runsOnCaller = mode == Mode::Caller;
    if (mode == Mode::Thread)
        worker = std::thread([this] { workerLoop(); });
}

SerialQueue::~SerialQueue()
{
    if (mode == Mode::Thread) {
        {
            std::lock_guard lock(state->mutex);
            state->stopping = true;
        }
        state->wake.notify_all();
        // The worker returns only once the deque is empty, so tasks queued before destruction
        // still run.
        worker.join();
    } else if (mode == Mode::Manual) {
        runUntilIdle();
    }
}

void SerialQueue::Tasks::push(std::function<void()> task)
{
    if (runsOnCaller) {
        runExclusive(task);
        return;
    }
    {
        std::lock_guard lock(mutex);
        queued.push_back(std::move(task));
    }
    wake.notify_one();
}

void SerialQueue::Tasks::runExclusive(const std::function<void()>& task)
{
    // This is re-entry from this queue's own task: locking the non-recursive exclusive mutex again
    // would deadlock.
    if (runningQueue == owner) {
        task();
        return;
    }
    std::lock_guard lock(exclusive);
    const SerialQueue* outer = runningQueue;
    runningQueue = owner;
    task();
    runningQueue = outer;
}

void SerialQueue::async(std::function<void()> task)
{
    state->push(std::move(task));
}

void SerialQueue::sync(const std::function<void()>& task)
{
    if (isCurrent()) {
        task();
        return;
    }
    if (mode == Mode::Caller) {
        state->runExclusive(task);
        return;
    }
    if (mode == Mode::Manual) {
        // Earlier queued tasks run first, which keeps submission order.
        runUntilIdle();
        runTask(task);
        return;
    }
    std::promise<void> done;
    async([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

TimerHandle SerialQueue::asyncAfter(Duration delay, std::function<void()> task)
{
    // The weak pointer keeps nothing alive: once the queue is destroyed, lock() fails and the
    // delayed task is dropped.
    return scheduler.after(delay, [weak = std::weak_ptr<Tasks>(state), task = std::move(task)]() mutable {
        if (auto tasks = weak.lock())
            tasks->push(std::move(task));
    });
}

bool SerialQueue::isCurrent() const
{
    return runningQueue == this;
}

void SerialQueue::runUntilIdle()
{
    if (mode == Mode::Caller)
        return;  // nothing ever waits in this mode
    if (mode == Mode::Thread) {
        if (!isCurrent())
            sync([] {});
        return;
    }
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(state->mutex);
            if (state->queued.empty())
                return;
            task = std::move(state->queued.front());
            state->queued.pop_front();
        }
        // Runs outside the mutex, so a task can queue more tasks; those run in this same loop.
        runTask(task);
    }
}

void SerialQueue::runTask(const std::function<void()>& task)
{
    const SerialQueue* outer = runningQueue;
    runningQueue = this;
    task();
    runningQueue = outer;
}

void SerialQueue::workerLoop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [this] { return state->stopping || !state->queued.empty(); });
            if (state->queued.empty())
                return;  // stopping, and everything queued has run
            task = std::move(state->queued.front());
            state->queued.pop_front();
        }
        runTask(task);
    }
}

}  // namespace tevu
