/*
 * Plays child processes for tests: a factory hands out children that remember their launch, and
 * the test ends each one by exit, signal or failed start. A child ends only once; later endings,
 * prints and terminate requests are ignored. Starting adds to the factory's launch history and
 * schedules onStart.
 */
#include "FakeChildProcesses.h"

#include "core/Environment.h"

namespace tevu {

void FakeChildProcess::start(const ChildLaunch& childLaunch)
{
    launch = childLaunch;
    started = true;
    running = true;
    if (factory)
        factory->history << childLaunch;
    // Skipped if the child already ended before the scheduler got to it.
    env().scheduler->after(Duration(0), this, [this] {
        if (factory && factory->onStart && running)
            factory->onStart(*this);
    });
}

void FakeChildProcess::terminate()
{
    if (!running)
        return;
    // Counted only while running; the deferred kill does nothing if the child ends first.
    ++terminateRequests;
    // A real child ends a moment after the signal, never inside the request.
    if (endsOnTerminate)
        env().scheduler->after(Duration(0), this, [this] { killBySignal(15); });
}

void FakeChildProcess::print(const QByteArray& bytes)
{
    if (running)
        Q_EMIT output(bytes);
}

void FakeChildProcess::exit(int status)
{
    if (!running)
        return;
    running = false;
    Q_EMIT finished(status, false);
}

void FakeChildProcess::killBySignal(int signal)
{
    if (!running)
        return;
    running = false;
    Q_EMIT finished(signal, true);
}

void FakeChildProcess::failToStart(const QString& reason)
{
    if (!running)
        return;
    running = false;
    Q_EMIT failedToStart(reason);
}

std::unique_ptr<ChildProcess> FakeChildProcesses::create()
{
    auto child = std::make_unique<FakeChildProcess>();
    child->factory = this;
    // Held by QPointer, so a destroyed child reads as null in launched.
    launched << QPointer<FakeChildProcess>(child.get());
    return child;
}

FakeChildProcess* FakeChildProcesses::lastWith(const QString& argument) const
{
    for (auto it = launched.crbegin(); it != launched.crend(); ++it) {
        if (*it && (*it)->started && (*it)->launch.arguments.contains(argument))
            return it->data();
    }
    return nullptr;
}

QList<ChildLaunch> FakeChildProcesses::launches() const
{
    return history;
}

}  // namespace tevu
