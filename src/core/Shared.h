#pragma once

#include <functional>

namespace tevu {

// Process-wide single instances (the product's `X.shared`) are made on first use from the current
// Environment. Installing another Environment (tests do, between cases) destroys them, newest first.
void registerSharedReset(std::function<void()> reset);
void resetSharedInstances();

template <typename T>
T& sharedInstance()
{
    static T* instance = nullptr;
    if (!instance) {
        instance = new T();
        registerSharedReset([] {
            T* doomed = instance;
            instance = nullptr;
            delete doomed;
        });
    }
    return *instance;
}

}  // namespace tevu
