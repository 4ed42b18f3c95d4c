#include "InputMonitor.h"

#include <algorithm>

namespace tevu {

namespace {
InputEventKind kindOf(InputEvent::Type type)
{
    return InputEventKind(1u << quint8(type));
}
}  // namespace

InputMonitor::Token InputMonitor::add(Monitor monitor)
{
    monitor.token = nextToken++;
    const bool local = monitor.local;
    monitors.push_back(std::move(monitor));
    int& count = local ? localCount : globalCount;
    if (++count == 1) {
        if (local)
            localMonitoringChanged(true);
        else
            globalMonitoringChanged(true);
    }
    return monitors.back().token;
}

InputMonitor::Token InputMonitor::addGlobalMonitor(InputEventMask mask, GlobalHandler handler)
{
    Monitor monitor;
    monitor.mask = mask;
    monitor.global = std::move(handler);
    return add(std::move(monitor));
}

InputMonitor::Token InputMonitor::addLocalMonitor(InputEventMask mask, LocalHandler handler)
{
    Monitor monitor;
    monitor.local = true;
    monitor.mask = mask;
    monitor.localHandler = std::move(handler);
    return add(std::move(monitor));
}

void InputMonitor::removeMonitor(Token token)
{
    const auto found = std::find_if(monitors.begin(), monitors.end(),
                                    [&](const Monitor& m) { return m.token == token && !m.removed; });
    if (found == monitors.end())
        return;
    found->removed = true;
    const bool local = found->local;
    // A handler may remove monitors while the event is being delivered: keep the slots until it is done.
    if (dispatchDepth > 0)
        removedWhileDispatching = true;
    else
        compact();
    int& count = local ? localCount : globalCount;
    if (--count == 0) {
        if (local)
            localMonitoringChanged(false);
        else
            globalMonitoringChanged(false);
    }
}

int InputMonitor::monitorCount() const
{
    return globalCount + localCount;
}

void InputMonitor::compact()
{
    monitors.erase(std::remove_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.removed; }),
                   monitors.end());
    removedWhileDispatching = false;
}

void InputMonitor::dispatchGlobal(const InputEvent& event)
{
    const InputEventKind kind = kindOf(event.type);
    ++dispatchDepth;
    // Index, not iterators: a handler may add a monitor, which only sees the next event.
    const size_t count = monitors.size();
    for (size_t i = 0; i < count; ++i) {
        const Monitor& monitor = monitors[i];
        if (!monitor.local && !monitor.removed && monitor.mask.testFlag(kind))
            monitor.global(event);
    }
    if (--dispatchDepth == 0 && removedWhileDispatching)
        compact();
}

bool InputMonitor::dispatchLocal(const InputEvent& event)
{
    const InputEventKind kind = kindOf(event.type);
    bool passOn = true;
    ++dispatchDepth;
    const size_t count = monitors.size();
    for (size_t i = 0; i < count && passOn; ++i) {
        const Monitor& monitor = monitors[i];
        if (monitor.local && !monitor.removed && monitor.mask.testFlag(kind))
            passOn = monitor.localHandler(event);
    }
    if (--dispatchDepth == 0 && removedWhileDispatching)
        compact();
    return passOn;
}

}  // namespace tevu
