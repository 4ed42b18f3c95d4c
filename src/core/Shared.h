#pragma once

#include <functional>

namespace tevu {

// Process-wide single instances (the product's `X.shared`) are made on first use from the current
// Environment. Installing another Environment (tests do, between cases) destroys them, newest first.
void registerSharedReset(std::function<void()> reset);
void resetSharedInstances();

template <typename T>
T*& sharedSlot()
{
    static T* instance = nullptr;
    return instance;
}

template <typename T>
T& sharedInstance()
{
    T*& instance = sharedSlot<T>();
    if (!instance) {
        instance = new T();
        registerSharedReset([] {
            T* doomed = sharedSlot<T>();
            sharedSlot<T>() = nullptr;
            delete doomed;
        });
    }
    return *instance;
}

// The instance when one was made, without making it (quitting asks what runs, and must start nothing).
template <typename T>
T* madeSharedInstance()
{
    return sharedSlot<T>();
}

}  // namespace tevu
